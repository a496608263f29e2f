/*
 * Runs the render as a chain of main-loop timers, so the screen can load and draw between steps.
 * startLook builds a screen and its stage, nextLayout switches the layout, capture saves a picture
 * and steps on, and after the last look finish writes the report and quits. The position is kept
 * in look_ and layout_, and the results gather in lines_ and failed_.
 */
#include "MainWindow/ComingSoonRender.hpp"

#include <chrono>
#include <filesystem>

#include <gtkmm/widget.h>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "MainWindow/OffscreenStage.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

ComingSoonRender::ComingSoonRender(Parts parts, std::optional<ComingSoonRenderRequest> request)
    : parts_(std::move(parts)), request_(std::move(request)) {}

// The stage was built on the screen, so it goes first; then the run gives up its own reference, if
// a look was still under way.
ComingSoonRender::~ComingSoonRender() {
    stage_.reset();
    if (screen_) screen_->unreference();
}

// One timer is enough, as each step asks for the next wait when it runs. A negative time counts as
// 0.
void ComingSoonRender::wait(double seconds, std::function<void()> then) {
    timer_ = MainQueue::afterCommon(std::max(seconds, 0.0), std::move(then));
}

void ComingSoonRender::startIfAsked() {
    if (!request_ || started_) return;
    started_ = true;
    // A refusal still counts as finished and quits with status 0, before any folder is made.
    if (!request_->layoutForced) {
        parts_.log(refusal);
        finished_ = true;
        parts_.host.quit(0);
        return;
    }
    std::error_code ignored;  // a folder that cannot be made fails each picture in its own line
    std::filesystem::create_directories(request_->dir, ignored);
    state_ = std::make_unique<ChannelState>(std::nullopt, parts_.defaults);
    look_ = 0;
    wait(0, [this] { startLook(); });
}

void ComingSoonRender::startLook() {
    if (look_ >= request_->looks.size()) return finish();
    // Any look other than "dark" is drawn light, but its own name still goes into the file name.
    const bool dark = request_->looks[look_] == "dark";
    const Palette& palette = Palette::forScheme(dark);
    screen_ = parts_.screen(*state_, palette);
    if (!screen_) {
        // No screen to draw: each picture of the look fails in its line.
        for (auto l : ComingSoonLayout::allCases)
            lines_.push_back("FAIL " + path(request_->dir, std::string(ComingSoonLayout(l).id()), request_->looks[look_]) +
                             " did not render");
        failed_ = true;
        ++look_;
        return startLook();
    }
    screen_->reference();  // the run's until the look ends
    stage_ = std::make_unique<OffscreenStage>(*screen_, int(request_->width), int(request_->height), dark,
                                              palette.background);
    layout_ = 0;
    // With the default waits and five layouts, a look waits 10 + 5 × 2 = 20 s, so both looks take
    // about 40 s.
    wait(request_->settle, [this] { nextLayout(); });
}

void ComingSoonRender::nextLayout() {
    if (layout_ >= ComingSoonLayout::allCases.size()) {
        // The same order as in the destructor. The pointer is then cleared so that the destructor
        // does not drop the reference a second time.
        stage_.reset();
        screen_->unreference();
        screen_ = nullptr;
        ++look_;
        return startLook();
    }
    parts_.model.layout = ComingSoonLayout(ComingSoonLayout::allCases[layout_]);
    wait(request_->layoutWait, [this] { capture(); });
}

void ComingSoonRender::capture() {
    const std::string id(ComingSoonLayout(ComingSoonLayout::allCases[layout_]).id());
    const std::string file = path(request_->dir, id, request_->looks[look_]);
    // Lays the stage out again, so the picture shows the layout just switched to.
    stage_->layout();
    // One pixel per point: the picture is exactly the size asked.
    auto image = stage_->capture(1);
    std::optional<std::string> png = image ? OffscreenShot::png(*image) : std::nullopt;
    // A true result from the write means failure, hence the negation. Without a picture the write
    // is not tried.
    const bool wrote = png && !AtomicFile::write(file, *png);
    // Never cleared again: one lost picture marks the whole run as failed, though the remaining
    // ones are still drawn.
    if (!wrote) failed_ = true;
    lines_.push_back(wrote ? "wrote " + file : "FAIL " + file + " did not render");
    ++layout_;
    nextLayout();
}

void ComingSoonRender::finish() {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    const auto& feed = parts_.model.feed.get();
    lines_.push_back("done " + std::to_string(now.count()) + " films=" + std::to_string(feed.filmCount) +
                     " shows=" + std::to_string(feed.shows.size()));
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    // Written after the last picture was tried, so the file's arrival tells a waiting script that
    // the run is over.
    const bool listed = !AtomicFile::write(std::filesystem::path(request_->dir) / "done.txt", text);
    // The lines are logged even when the file could not be written.
    for (const auto& line : lines_) parts_.log(logPrefix + line);
    finished_ = true;
    // A run that drew nothing, or could not say so, is no success.
    status_ = failed_ || !listed ? 1 : 0;
    parts_.host.quit(status_);
}

}  // namespace orlen
