// The position as it plays: the tick, the end of each entry judged, and the
// resume point kept and offered again.
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "QuickPlayerCore/QuickPlayerControls.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {

namespace {

double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "23:14", "1:02:03".
std::string clockText(double seconds) {
    long total = std::isfinite(seconds) && seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

// The tick: the position, and a resume save now and then while playing.

void QuickPlayerController::onTick() {
    refreshPosition();
    // A film open here, even paused, is work the user would lose to an
    // update's restart; a film at its end is not.
    if (!isBench_ && !closing_ && !model_->eof.get() && monotonicNow() - lastLive_ > liveEvery) {
        lastLive_ = monotonicNow();
        services_.liveWork->notePlaying();
    }
    if (playing() && monotonicNow() - lastSave_ > saveEvery) saveResume(false);
}

void QuickPlayerController::refreshPosition() {
    if (!lane_ || positionReadPending_ || closing_) return;
    positionReadPending_ = true;
    int epoch = positionEpoch_, generation = fileGeneration_;
    auto weak = weak_from_this();
    lane_->read([](MPVEngine& e) { return e.timePosition(); },
                [weak, epoch, generation](std::optional<double> position) {
                    auto c = weak.lock();
                    if (!c) return;
                    c->positionReadPending_ = false;
                    if (c->closing_ || epoch != c->positionEpoch_ || generation != c->fileGeneration_) return;
                    if (!position || !std::isfinite(*position)) return;
                    c->lastPosition_ = *position;
                    // Published only while it is on screen: with the controls
                    // and the message hidden a playing film updates no view.
                    if (c->model_->controlsVisible.get() || c->model_->hud->has_value())
                        c->model_->position = *position;
                });
}

void QuickPlayerController::judgeEnd() {
    if (!lane_ || !currentURL_ || failed_) return;
    // The engine keeps the last entry open at its end, and ends a file that
    // loaded but had nothing to play (cut short after its index) as an
    // ordinary end, at the length its header gives. What tells is that no
    // picture or sound was ever decoded.
    int generation = fileGeneration_;
    std::string name = displayName(*currentURL_);
    auto weak = weak_from_this();
    lane_->read(
        [](MPVEngine& e) {
            return e.stringProperty("video-params/pixelformat").has_value() ||
                   e.stringProperty("audio-params/format").has_value();
        },
        [weak, generation, name](bool decoded) {
            auto c = weak.lock();
            if (!c || decoded || c->closing_ || c->failed_ || generation != c->fileGeneration_ || !c->model_->eof.get())
                return;
            c->mark("end of a file that never played");
            if (c->services_.countFailure) c->services_.countFailure("playback-error");
            c->fail(QuickEndJudge::playFailure(name));
        });
}

// Resume points.

std::optional<std::string> QuickPlayerController::resumeIdentity(
    const std::optional<std::filesystem::path>& file) const {
    if (!file) return std::nullopt;
    auto it = resumeIdentities_.find(file->native());
    if (it == resumeIdentities_.end()) return std::nullopt;
    return it->second;
}

void QuickPlayerController::noteResume(double seconds) {
    model_->resumeNote = "Resumed at " + clockText(seconds);
    resumeWork_.cancel();
    resumeWork_ = MainQueue::after(resumeNoteSeconds,
                                   weakly([](QuickPlayerController& c) { c.model_->resumeNote = std::nullopt; }));
}

void QuickPlayerController::saveResume(bool force) {
    std::optional<std::filesystem::path> file = currentURL_;
    if (!file && !files_.empty()) file = files_.front();
    if (!file || !lastPosition_ || !(model_->duration.get() > 0)) return;
    lastSave_ = monotonicNow();
    if (isBench_) return;
    auto identity = resumeIdentity(file);
    if (!identity) return;
    if (model_->eof.get()) services_.resume->finished(identity);
    else services_.resume->record(*identity, *lastPosition_, model_->duration.get(), force);
}

void QuickPlayerController::focusVideo() {
    if (video_ && !closing_) video_->grab_focus();
}

void QuickPlayerController::startOver() {
    if (failed_ || closing_) return;
    lastPosition_.reset();
    ++positionEpoch_;
    if (lane_) lane_->run([](MPVEngine& e) { QuickPlayerControls::seekAbsolute(e, 0); });
    resumeWork_.cancel();
    model_->resumeNote = std::nullopt;
    if (!isBench_) services_.resume->finished(resumeIdentity(currentURL_ ? currentURL_ : std::optional(files_.front())));
}

}  // namespace orlen
