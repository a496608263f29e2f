// What the views, the overlay and the keys ask of the player: skips, speed,
// volume, pause, seeking, the controls shown and hidden, the subtitles' lift.
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gdkmm/cursor.h>

#include "OrlenApp/QuickPlayer/QuickPlayerKeys.hpp"
#include "OrlenApp/QuickPlayer/QuickScrub.hpp"
#include "Platform/AppActivation.hpp"
#include "QuickPlayerCore/QuickPlayerControls.hpp"

namespace orlen {

// Commands the views and the overlay send.

std::string QuickPlayerController::skipLabel(double seconds) {
    // U+2212 is the true minus sign, as wide as the plus. Zero and NaN fail the test and take the
    // plus.
    std::string sign = seconds < 0 ? "\u2212" : "+";
    double magnitude = std::fabs(seconds);
    // The cast drops fractions and would be undefined for NaN or infinity, so those count as 0.
    // Whole minutes get the shorter form: -120 gives "−2 min", 90 stays "+90 s", and 0 stays "+0
    // s" rather than "+0 min".
    long n = std::isfinite(magnitude) ? static_cast<long>(magnitude) : 0;
    if (n % 60 == 0 && n != 0) return sign + std::to_string(n / 60) + " min";
    return sign + std::to_string(n) + " s";
}

std::string QuickPlayerController::speedLabel(double speed) {
    char text[32];
    // Whole speeds print bare and quarter steps get two decimals, so 1.25 isn't rounded: 1 gives
    // "1×", 1.25 gives "1.25×", 1.1 gives "1.1×".
    if (speed == std::floor(speed)) std::snprintf(text, sizeof text, "%.0f", speed);
    else if (speed * 4 == std::floor(speed * 4)) std::snprintf(text, sizeof text, "%.2f", speed);
    else std::snprintf(text, sizeof text, "%.1f", speed);
    std::string out = text;
    // "1.50" is cut to "1.5". The test for a dot keeps a whole "10" from losing its zero.
    if (out.find('.') != std::string::npos && out.back() == '0') out.pop_back();
    return out + "\u00D7";
}

int QuickPlayerController::subtitleMargin(bool lifted, bool fullscreen, double height) {
    if (!lifted) return 22;
    double h = std::max(1.0, std::isfinite(height) ? height : 1.0);
    // The lift shrinks as the picture grows: at height 720 it is 140 + 22 = 162 in fullscreen and
    // 124 + 22 = 146 in a window; at 1440 in fullscreen it is 92. The floor of 1 above keeps the
    // division finite.
    return static_cast<int>((fullscreen ? 100800.0 : 89280.0) / h + 22);
}

void QuickPlayerController::flash(const std::string& symbol, const std::string& text, std::optional<double> level) {
    if (closing_) return;
    model_->hud = QuickHUD{symbol, text, level};
    // The previous message's timer has to go first, or it would clear this newer message before
    // its time.
    hudWork_.cancel();
    hudWork_ = MainQueue::after(hudSeconds, weakly([](QuickPlayerController& c) { c.model_->hud = std::nullopt; }));
}

void QuickPlayerController::perform(const QuickKeyMap::Action& action) {
    if (closing_) return;
    using K = QuickKeyMap::Action::Kind;
    // After a failure the window and the playlist still respond, so the user can leave fullscreen
    // or move on to another file; the playback actions are dropped.
    if (failed_ && action.kind != K::fullscreen && action.kind != K::exitFullscreen && action.kind != K::nextFile &&
        action.kind != K::previousFile)
        return;
    switch (action.kind) {
        case K::fullscreen:
            if (window_->is_fullscreen()) window_->unfullscreen();
            else window_->fullscreen();
            refreshPosition();
            return;
        case K::exitFullscreen:
            if (model_->fullscreen.get() || window_->is_fullscreen()) window_->unfullscreen();
            refreshPosition();
            return;
        case K::nextFile:
        case K::previousFile: {
            if (!lane_) return;
            // Saved before the playlist moves, while currentURL_ and lastPosition_ still belong to
            // the file being left.
            saveResume(true);
            bool next = action.kind == K::nextFile;
            lane_->run([next](MPVEngine& e) {
                try {
                    e.command({next ? "playlist-next" : "playlist-prev"});
                } catch (const EngineError&) {
                }
            });
            refreshPosition();
            return;
        }
        default: break;
    }
    if (!lane_) return;
    auto weak = weak_from_this();
    // Results come back on the main loop, dropped once the player is closing.
    auto back = [weak](auto fn) {
        // The weak pointer lets the player go away while a result is pending; locking it keeps the
        // player alive for as long as fn runs.
        return [weak, fn](auto value) {
            auto c = weak.lock();
            if (c && !c->closing_) fn(*c, value);
        };
    };
    switch (action.kind) {
        case K::playPause:
            // The message follows the state the toggle returns, not model_->paused, which may lag
            // behind quick presses.
            lane_->read([](MPVEngine& e) { return QuickPlayerControls::togglePause(e); },
                        back([](QuickPlayerController& c, bool paused) {
                            if (paused) c.flash("pause.fill", "Pause");
                            else c.flash("play.fill", "Play");
                        }));
            break;
        case K::seek: {
            double by = action.amount;
            // The job hands the step back just so the message appears after the seek has been
            // sent.
            lane_->read(
                [by](MPVEngine& e) {
                    QuickPlayerControls::seekRelative(e, by);
                    return by;
                },
                back([](QuickPlayerController& c, double by) {
                    c.flash(by < 0 ? "gobackward" : "goforward", skipLabel(by));
                    // This order matters: showControls cancels the hide timer, so calling it after
                    // hide would leave the controls up.
                    c.showControls();
                    c.hide(2.5);
                }));
            break;
        }
        case K::speed: {
            double by = action.amount;
            lane_->read([by](MPVEngine& e) { return QuickPlayerControls::stepSpeed(e, by); },
                        back([by](QuickPlayerController& c, double now) {
                            c.flash(by < 0 ? "tortoise.fill" : "hare.fill", speedLabel(now));
                        }));
            break;
        }
        case K::speedReset:
            // Confirmed in lane order, after any step still on its way.
            lane_->read(
                [](MPVEngine& e) {
                    QuickPlayerControls::resetSpeed(e);
                    return true;
                },
                back([](QuickPlayerController& c, bool) { c.flash("gauge.with.dots.needle.50percent", "Normal speed"); }));
            break;
        case K::volume: {
            // From the engine's own level, so a burst of presses adds up.
            double by = action.amount;
            lane_->read(
                [by](MPVEngine& e) {
                    // Stepping up by 10 from 95 stops at 100. The clamped value is what gets saved
                    // and shown.
                    double v = std::clamp(e.volume() + by, 0.0, 100.0);
                    e.setVolume(v);
                    // Turning the volume up also ends a mute; turning it down leaves the mute in
                    // place.
                    if (by > 0 && e.muted()) e.setMuted(false);
                    return v;
                },
                back([](QuickPlayerController& c, double v) {
                    if (!c.isBench_ && c.services_.saveVolume) c.services_.saveVolume(v);
                    c.flash(v == 0 ? "speaker.slash.fill" : "speaker.wave.2.fill",
                            std::to_string(static_cast<int>(v)) + "%", v / 100);
                }));
            break;
        }
        case K::mute:
            lane_->read(
                [](MPVEngine& e) {
                    // The new state comes from the engine's current one, so two quick presses
                    // cancel out even before the first result is back.
                    bool m = !e.muted();
                    e.setMuted(m);
                    return m;
                },
                back([](QuickPlayerController& c, bool m) {
                    if (m) c.flash("speaker.slash.fill", "Muted");
                    else c.flash("speaker.wave.2.fill", "Sound on");
                }));
            break;
        case K::frameStep: {
            bool forward = action.forward;
            lane_->run([forward](MPVEngine& e) {
                try {
                    e.command({forward ? "frame-step" : "frame-back-step"});
                } catch (const EngineError&) {
                }
            });
            break;
        }
        default: break;
    }
    // This reading queues behind the command just sent, so it sees the command's effect, unless an
    // earlier reading is still pending, in which case refreshPosition does nothing.
    refreshPosition();
}

bool QuickPlayerController::handleKey(const QuickKeyMap::Chord& chord) {
    // The bindings are asked for again at each key press, from shortcuts that must be set by then.
    return QuickPlayerKeys::route(*this, chord, QuickPlayerKeys::bindings(*services_.shortcuts));
}

std::int64_t QuickPlayerController::timingSinceStartMs() const {
    return services_.timing ? services_.timing->sinceStartMs() : 0;
}

void QuickPlayerController::setPointerHidden(bool hidden) {
    if (pointerHidden_ == hidden) return;
    pointerHidden_ = hidden;
    // Until the pointer moves: any motion brings the controls, and it, back.
    if (hidden) window_->set_cursor(Gdk::Cursor::create("none"));
    else window_->set_cursor(Glib::RefPtr<Gdk::Cursor>());
}

void QuickPlayerController::liftSubtitles(bool up) {
    if (!lane_) return;
    double height = video_ ? video_->get_height() : 0;
    // Before its first layout the video widget has no height, so the planned frame's height stands
    // in.
    if (height < 1) height = frame_.height;
    std::string margin = std::to_string(subtitleMargin(up, model_->fullscreen.get(), height));
    // Only a change goes to the engine: every key press shows the controls,
    // and setting an option waits for the engine's core, which a seek keeps
    // busy; the lane's next reading (the position after the seek) would wait
    // behind it.
    if (margin == sentMargin_) return;
    // The margin text depends on height and fullscreen as well as the lift, so a resized window
    // sends a new value at the next call.
    sentMargin_ = margin;
    lane_->run([margin](MPVEngine& e) { e.set("sub-margin-y", margin); });
}

// Starts no timer of its own: the controls stay up until a caller follows with hide.
void QuickPlayerController::showControls() {
    if (closing_) return;
    hideWork_.cancel();
    if (!model_->controlsVisible.get()) model_->controlsVisible = true;
    liftSubtitles(true);
    setPointerHidden(false);
    // Readings aren't published while the controls and the message are hidden, so the model's
    // position may be old. With controlsVisible already set, this one reaches the seek bar.
    refreshPosition();
}

void QuickPlayerController::hide(double after) {
    if (closing_) return;
    hideWork_.cancel();
    // The conditions are judged when the timer fires, not when hide is called. A timer that finds
    // the controls held isn't started again, so they stay until a later call to hide.
    hideWork_ = MainQueue::after(after, weakly([](QuickPlayerController& c) {
        // Held while paused, at the end, on an error and while the pointer
        // rests on the seek bar.
        if (c.model_->paused.get() || c.model_->eof.get() || c.failed_ || c.model_->errorText->has_value() ||
            c.model_->hoverFraction->has_value())
            return;
        c.model_->controlsVisible = false;
        c.liftSubtitles(false);
        // In a window that is neither fullscreen nor active the pointer stays visible, since the
        // user may be working elsewhere.
        if (c.model_->fullscreen.get() || c.window_->is_active()) c.setPointerHidden(true);
    }));
}

void QuickPlayerController::pointerLeft() {
    // Replaces any longer wait under way, so the controls go soon after the pointer leaves.
    if (!model_->paused.get() && !model_->eof.get()) hide(0.4);
}

void QuickPlayerController::resignedActive() {
    // The end of the film needs no test here, because the timer in hide checks it before hiding
    // anything.
    if (!model_->paused.get()) hide(2.5);
}

void QuickPlayerController::scrolled(double dx, double dy) {
    if (closing_ || failed_ || !lane_) return;
    auto by = QuickScrub::seekFor({dx, dy});
    // A scroll that yields no seek leaves the controls and their timer as they were.
    if (!by) return;
    std::string word = secondsWord(*by);
    lane_->run([word](MPVEngine& e) {
        try {
            e.command({"seek", word, "relative"});
        } catch (const EngineError&) {
        }
    });
    showControls();
    hide(2.5);
}

void QuickPlayerController::seekToFraction(double fraction) {
    if (!lane_ || failed_ || closing_) return;
    double duration = model_->duration.get();
    // Written as a negation so that a NaN duration is refused along with zero.
    if (!(duration > 0) || !std::isfinite(fraction)) return;
    // A fraction of 0.25 in a film of 7200 s seeks to 1800 s; 1.2 stops at 7200 s.
    double t = std::clamp(fraction * duration, 0.0, duration);
    lane_->run([t](MPVEngine& e) { QuickPlayerControls::seekAbsolute(e, t); });
    // The bar moves at once instead of waiting for the engine. The end mark is cleared too, as it
    // would hold the controls up and make saveResume record the film as finished.
    model_->position = t;
    if (model_->eof.get()) model_->eof = false;
}

void QuickPlayerController::setVolume(double volume) {
    if (closing_ || !std::isfinite(volume)) return;
    double v = std::clamp(volume, 0.0, 100.0);
    // Dragging the volume to zero doesn't end a mute; any level above it does.
    bool unmute = v > 0 && model_->muted.get();
    if (lane_)
        lane_->run([v, unmute](MPVEngine& e) {
            e.setVolume(v);
            if (unmute) e.setMuted(false);
        });
    // The model and the saved level change even without a lane, so the slider doesn't depend on an
    // engine being there.
    model_->volume = v;
    if (unmute) model_->muted = false;
    if (!isBench_ && services_.saveVolume) services_.saveVolume(v);
}

void QuickPlayerController::setPaused(bool paused) {
    if (!lane_ || closing_ || failed_) return;
    auto weak = weak_from_this();
    lane_->read(
        [paused](MPVEngine& e) {
            if (paused) {
                e.pause(true);
                return true;
            }
            // Playing from the end starts the film over. The seek comes before the unpause, which
            // would otherwise resume with nothing left to play.
            if (e.flagProperty("eof-reached").value_or(false)) QuickPlayerControls::seekAbsolute(e, 0);
            e.pause(false);
            return false;
        },
        [weak](bool now) {
            auto c = weak.lock();
            if (!c || c->closing_) return;
            if (now) c->flash("pause.fill", "Pause");
            else c->flash("play.fill", "Play");
        });
}

void QuickPlayerController::raise() {
    if (!closing_) AppActivation::activate(G_OBJECT(window_->gobj()));
}

void QuickPlayerController::hoverScrubber(std::optional<double> fraction) {
    if (closing_) return;
    model_->hoverFraction = fraction;
    double duration = model_->duration.get();
    // An unknown duration counts as no hover for the picture, since a fraction can't then be
    // turned into a time.
    if (fraction && duration > 0) {
        if (thumbnails_) {
            double at = *fraction * duration;
            thumbnails_->image(at, [weak = weak_from_this(), at](QuickThumbnailer::Picture picture) {
                auto c = weak.lock();
                if (!c || c->closing_) return;
                // Kept only while the pointer is still near the moment it shows.
                auto now = c->model_->hoverFraction.get();
                // A picture asked for at 0.5 of 7200 s belongs to 3600 s; if the pointer has moved
                // to 0.75, or 5400 s, the gap of 1800 s is compared with hoverImageWindow. A
                // pointer that has left the bar drops the picture.
                if (now && std::abs(*now * c->model_->duration.get() - at) <= hoverImageWindow)
                    c->model_->hoverImage = picture;
            });
        }
        // Stops a hide already counting down. Leaving the bar starts no new one here.
        if (*fraction >= 0) hideWork_.cancel();
    } else {
        model_->hoverImage = Glib::RefPtr<Gdk::Texture>();
    }
}

}  // namespace orlen
