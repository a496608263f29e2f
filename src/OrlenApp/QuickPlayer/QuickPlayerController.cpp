/*
 * Runs one player window: it boots the mpv engine, builds the window around a render session,
 * carries the engine's news into the model the views read, and tears it all down again. `make`
 * builds the player with its window hidden, `start` installs the wakeup handler and the timers,
 * and news then arrives through `handle`, which shows the window once a picture size is known.
 * Playback calls to the engine are queued on `lane_`. `closing_` and `failed_` gate the later
 * steps, and `shutDown` hands the engine's teardown to the registry.
 */
#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <typeinfo>

#include <cxxabi.h>
#include <gdk/gdk.h>
#include <glib.h>

#include "OrlenApp/QuickPlayer/MPVHostView.hpp"
#include "OrlenApp/QuickPlayer/QuickPlacement.hpp"
#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {

namespace {

// Reads a value as exactly `T`, save that an integer also answers for a double: 5 reads as 5.0,
// while 5.0 asked for as an integer gives nothing.
template <class T>
std::optional<T> scalarAs(const std::optional<Scalar>& value) {
    if (!value) return std::nullopt;
    if (auto* v = std::get_if<T>(&*value)) return *v;
    if constexpr (std::is_same_v<T, double>)
        if (auto* i = std::get_if<std::int64_t>(&*value)) return static_cast<double>(*i);
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& QuickPlayerController::subtitleExtensions() {
    static const std::vector<std::string> extensions{"srt", "ass", "ssa", "vtt", "sub", "sup"};
    return extensions;
}

// GLib turns the file name into valid UTF-8 for display even when its bytes are not, so the text
// may not name the file on disk. The returned string is ours to free.
std::string QuickPlayerController::displayName(const std::filesystem::path& file) {
    gchar* name = g_filename_display_basename(file.c_str());
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

std::string QuickPlayerController::titleFor(const std::filesystem::path& file) {
    std::string name = displayName(file);
    auto dot = name.rfind('.');
    // `a.b.mkv` becomes `a.b`; a name whose only dot comes first, as `.clip`, stays whole.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

QuickPlayerController::QuickPlayerController(std::vector<std::filesystem::path> files, Services services)
    : files_(std::move(files)), services_(std::move(services)) {
    // A missing popup presenter would otherwise be dereferenced in `start`, long after the
    // mistake.
    if (!services_.popups) throw std::invalid_argument("QuickPlayerController: no popup presenter");
    if (!services_.liveWork) throw std::invalid_argument("QuickPlayerController: no live-work reading");
    if (!services_.clock) throw std::invalid_argument("QuickPlayerController: no clock");
}

QuickPlayerController::~QuickPlayerController() {
    showFallback_.cancel();
    tick_.cancel();
    hideWork_.cancel();
    hudWork_.cancel();
    resumeWork_.cancel();
    viewTreeWork_.cancel();
}

void QuickPlayerController::mark(const std::string& line) {
    if (services_.timing) services_.timing->mark(line);
}

std::shared_ptr<QuickPlayerController> QuickPlayerController::make(std::vector<std::filesystem::path> files,
                                                                   std::optional<QuickFrame> cascadeFrom,
                                                                   Services services) {
    // Built in two steps: `build` hands out `weak_from_this()`, which is empty until a shared
    // pointer owns the controller.
    std::shared_ptr<QuickPlayerController> controller(new QuickPlayerController(std::move(files), std::move(services)));
    controller->build(cascadeFrom);
    return controller;
}

// Makes the player with its window still hidden; a failed engine leaves its reason in
// `bootError_`, which `start` turns into the visible error.
void QuickPlayerController::build(std::optional<QuickFrame> cascadeFrom) {
    const QuickRun& verify = services_.verify;
    headless_ = verify.headless;
    undrawn_ = verify.headless && verify.undrawn;
    isBench_ = verify.bench();
    double volume = services_.volume.value_or(100);

    // The engine first: it opens the files while the picture's surface and
    // the window are made, and holds them before their pictures until the
    // surface's render context is there.
    std::vector<QuickPlayerEngine::LoadItem> loads;
    for (const auto& file : files_) {
        auto found = services_.resume->lookup(file);
        if (found.identity) resumeIdentities_[file.native()] = *found.identity;
        loads.push_back({MediaURL::file(file), found.position});
    }
    if (!loads.empty()) firstResume_ = loads.front().start;
    auto engine = bootEngine(loads, volume);

    QuickGLSession::Options options;
    options.clock = services_.clock;
    options.timingMark = [timing = services_.timing](const std::string& line) {
        if (timing) timing->mark(line);
    };
    options.firstFrameDrawn = weakly([](QuickPlayerController& c) {
        c.mark(std::string("FIRST PIXELS (frame drawn) window=") + (c.shown_ ? "visible" : "hidden"));
        if (c.services_.timing) c.services_.timing->setTracing(false);
        c.services_.registry->firstPixels();
    });
    options.renderError = [self = weak_from_this()](std::int32_t code, bool persistent) {
        // The session may report after the player is gone or closing; such a report is dropped.
        auto c = self.lock();
        if (!c || c->closing_) return;
        c->mark("render failed: mpv error " + std::to_string(code) + (persistent ? ", still failing after retries" : ""));
        g_warning("Orlen quick player: mpv render failed (%d)%s", code, persistent ? " persistently" : "");
        // A single failed draw is marked and logged; the player fails only once retries have not
        // helped.
        if (persistent) c->fail(drawFailure);
    };
    options.viewDrawn = services_.videoDrawn;
    options.onScreenGrace = verify.onScreenGrace();
    session_ = QuickGLArea::makeSession(gdk_display_get_default(), options);
    if (engine) attachRender(engine);

    auto monitors = QuickX11Window::monitors();
    frame_ = QuickPlacement::initialFrame(monitors, QuickX11Window::pointer(), cascadeFrom);
    if (monitors.empty()) frame_ = {0, 0, QuickPlacement::initialWidth, QuickPlacement::initialHeight};

    window_ = std::make_unique<QuickPlayerWindow>(*services_.shortcuts);
    window_->set_default_size(static_cast<int>(frame_.width), static_cast<int>(frame_.height));
    window_->set_size_request(static_cast<int>(QuickWindowFit::windowMinimumWidth), 220);
    window_->set_hide_on_close(false);
    window_->add_css_class("quick-player");
    // An empty title bar: the picture fills the window and the resize edges
    // stay; the window buttons, and the band that moves the window, live in
    // the overlay's top bar.
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->set_visible(false);
    window_->set_titlebar(*titlebar);
    if (services_.app) services_.app->add_window(*window_);

    std::string title = files_.empty() ? std::string() : titleFor(files_.front());
    window_->set_title(title);
    model_->title = title;
    model_->volume = volume;
    model_->controller = weak_from_this();
    if (verify.floating) model_->floating = true;

    video_ = Gtk::make_managed<QuickVideoView>(session_);
    overlay_ = Gtk::make_managed<QuickOverlayHost>();
    container_ = Gtk::make_managed<QuickContainerView>(*video_, *overlay_);
    window_->set_child(*container_);
    // The views and signal handlers hold the controller weakly: it owns the window, so a strong
    // reference back would keep both alive for ever.
    auto self = weak_from_this();
    window_->controller = self;
    video_->controller = self;
    container_->controller = self;

    sleep_ = std::make_unique<QuickSleepGuard>(services_.app, window_.get());

    // Connected ahead of GTK's default handler; answering false lets that handler go on and close
    // the window after `shutDown` has run.
    window_->signal_close_request().connect(
        [self] {
            if (auto c = self.lock()) c->shutDown();
            return false;
        },
        false);
    window_->signal_map().connect([self] {
        if (auto c = self.lock()) c->mapped();
    });
    window_->property_is_active().signal_changed().connect([self] {
        auto c = self.lock();
        if (c && !c->closing_ && !c->window_->is_active()) c->resignedActive();
        // Made active while shown: a claiming player takes Now Playing.
        if (c && !c->closing_ && c->shown_ && c->window_->is_active() && c->claimsNowPlaying() &&
            c->services_.nowPlaying)
            c->services_.nowPlaying(*c, true);
    });
    // The model follows the window's own state, so a change made by the window manager is seen as
    // well as one asked for here.
    window_->property_fullscreened().signal_changed().connect([self] {
        auto c = self.lock();
        if (!c || c->closing_) return;
        c->model_->fullscreen = c->window_->is_fullscreen();
        if (c->model_->fullscreen.get()) c->hide(2.5);
        else c->showControls();
    });
    mark("window built (hidden) for " + (files_.empty() ? std::string() : displayName(files_.front())));
}

// Makes the engine and queues the loading of its files, answering null on failure with the reason
// in `bootError_`. A factory that throws and one that answers null end alike.
std::shared_ptr<MPVEngine> QuickPlayerController::bootEngine(const std::vector<QuickPlayerEngine::LoadItem>& loads,
                                                             double volume) {
    const QuickRun& verify = services_.verify;
    auto options = QuickPlayerEngine::baseOptions(volume);
    if (verify.silent()) options.emplace_back("ao", "null");
    if (verify.engineLog) {
        options.emplace_back("log-file", *verify.engineLog);
        options.emplace_back("msg-level", "all=v");
    }
    bool muted = verify.muted();
    // Shared by the lane's jobs and `start`, which collects the failures; the jobs hold it
    // themselves and need no controller.
    early_ = std::make_shared<EarlyStart>();

    std::shared_ptr<MPVEngine> engine;
    try {
        engine = services_.makeEngine ? services_.makeEngine(options) : QuickPlayerEngine::make(options);
    } catch (const std::exception& error) {
        bootError_ = std::string("engine failed: ") + error.what();
        return nullptr;
    }
    if (!engine) {
        bootError_ = "engine failed: no engine";
        return nullptr;
    }
    mark("engine initialized");
    for (const auto& refused : engine->rejectedOptions()) {
        mark("engine refused option " + refused);
        g_message("Orlen quick player: engine refused option %s", refused.c_str());
    }
    if (muted) model_->muted = true;

    // The files load at once; each waits, opened, before its pictures until
    // attachRender() has made the render context its video output needs.
    lane_ = std::make_unique<QuickEngineLane>(engine, services_.timing);
    // Held before the load is queued; the other way round a file could reach its video output
    // without a render context.
    lane_->holdPictures();
    lane_->run([early = early_, loads, muted, timing = services_.timing](MPVEngine& e) {
        QuickPlayerEngine::prepare(e, muted);
        auto lines = QuickPlayerEngine::load(e, loads);
        early->failures.insert(early->failures.end(), lines.begin(), lines.end());
        if (timing) timing->mark("loadfile sent (lane)");
    });
    return engine;
}

// Gives the engine a render context, on the lane or here on the main loop, and then lets the held
// pictures go. Both ways out release them, failure included, or the files would wait for ever.
void QuickPlayerController::attachRender(const std::shared_ptr<MPVEngine>& engine) {
    if (session_ && session_->software())
        mark("render: software OpenGL (this computer offers no accelerated renderer)");
    if (const auto& renderer = services_.toolkitRenderer; session_ && renderer && !renderer->empty())
        mark("windows drawn by the toolkit's " + *renderer + " renderer");
    if (const auto& flags = services_.toolkitDebug; session_ && flags && !flags->empty())
        mark("toolkit debug flags " + *flags);

    // The player's own context (windows drawn by cairo) may still be on its
    // way, made while the toolkit started: the render context is made on the
    // engine's lane once it is there, and the held files go on after it,
    // while the main loop goes on making the window.
    if (session_ && !session_->nativeContext()) {
        // The job captures what it needs and not the controller, so it may still run when the
        // player is gone.
        lane_->run([session = session_, engine, early = early_, timing = services_.timing](MPVEngine& e) {
            try {
                session->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
                if (timing) timing->mark("render context attached (lane)");
            } catch (const std::exception& error) {
                early->failures.insert(early->failures.begin(), std::string("render: context failed: ") + error.what());
                e.pause(true);
            }
        });
        lane_->releasePictures();
        return;
    }
    // The render context is made here, on the main loop, with the surface's
    // own GL context current.
    std::vector<std::string> renderFailures;
    if (!session_) {
        renderFailures.push_back("render: no OpenGL layer");
    } else {
        try {
            session_->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
            mark("render context attached");
        } catch (const std::exception& error) {
            renderFailures.push_back(std::string("render: context failed: ") + error.what());
        }
    }
    // Without a render context nothing can show: the engine is paused before
    // the held files go on (their video output fails), and the start-up
    // check reports the failure.
    if (!renderFailures.empty())
        lane_->run([early = early_, renderFailures](MPVEngine& e) {
            early->failures.insert(early->failures.begin(), renderFailures.begin(), renderFailures.end());
            e.pause(true);
        });
    lane_->releasePictures();
}

// Called once the player is registered; a second call does nothing. It reports a boot failure or
// installs the handler, then builds the controls and arms the timers.
void QuickPlayerController::start() {
    if (started_ || closing_) return;
    started_ = true;
    if (bootError_) {
        mark(*bootError_);
        fail(startFailure);
        return;
    }
    if (!lane_ || !early_) return;
    if (firstResume_) noteResume(*firstResume_);

    auto weak = weak_from_this();
    // The handler may outlive the player, so it reaches it weakly and drops the batch once it is
    // gone.
    auto handler = lane_->wakeupHandler([weak](std::vector<QuickEngineNews> batch) {
        if (auto c = weak.lock()) c->handle(std::move(batch));
    });
    // Queued behind the load and render jobs, so the list it brings back for `startupCheck` holds
    // their failures too.
    lane_->read(
        [early = early_, handler, timing = services_.timing](MPVEngine& engine) {
            engine.setWakeupHandler(handler);
            // Events queued before the handler was there.
            handler();
            if (timing) timing->mark("wakeup handler installed (lane)");
            return early->failures;
        },
        [weak](std::vector<std::string> failures) {
            if (auto c = weak.lock()) c->startupCheck(failures);
        });

    overlay_->setModel(model_);
    if (!controls_) {
        controls_ = Gtk::make_managed<QuickPlayerOverlay>(model_, services_.shortcuts, *services_.popups,
                                                          services_.playColor);
        overlay_->append(*controls_);
    }
    mark("controls built");
    // The window's surface and renderer are made now, while the engine opens
    // the file on its lane: the renderer's set-up (its shaders, on a software
    // renderer a long compile) then no longer waits for the file and delays
    // the first picture. The window stays hidden until `show`.
    if (!undrawn_) {
        gtk_widget_realize(GTK_WIDGET(window_->gobj()));
        mark("window realized (renderer ready)");
    }
    // Shows the window after a set delay even if the engine has named no picture size by then, as
    // for a file with sound alone.
    showFallback_ = MainQueue::after(services_.showFallback, weakly([](QuickPlayerController& c) { c.show(); }));
    tick_ = MainQueue::every(tickInterval, [weak] {
        auto c = weak.lock();
        if (!c || c->closing_) return false;
        c->onTick();
        return true;
    });
}

// Sorts the failures by their opening words. Of three files, one refused still counts as a start,
// and three refused fail the player with the first file's cause. That test goes first, so a render
// failure alongside it is marked but not shown.
void QuickPlayerController::startupCheck(const std::vector<std::string>& failures) {
    for (const auto& line : failures) mark(line);
    if (closing_) return;
    std::size_t refused = 0;
    bool render = false;
    for (const auto& line : failures) {
        if (line.starts_with("loadfile failed")) ++refused;
        if (line.starts_with("render:")) render = true;
    }
    if (refused == files_.size() && refused > 0) {
        fail(files_.empty() ? QuickEndJudge::openFailure("")
                            : QuickEndJudge::openFailure(displayName(files_.front()), openCause(files_.front())));
    } else if (render) {
        fail(startFailure);
    } else {
        mark("loadfile issued (" + std::to_string(files_.size()) + ")");
    }
}

void QuickPlayerController::handle(std::vector<QuickEngineNews> batch) {
    using K = QuickEngineNews::Kind;
    for (auto& news : batch) {
        // Tested for each item, since handling the one before may have closed the player.
        if (closing_) return;
        switch (news.kind) {
            case K::fileLoaded: {
                mark("file loaded");
                // Done while `currentURL_` still names the file that was playing.
                if (currentURL_) saveResume(true);
                ++fileGeneration_;
                // A position from the last file must not help decide whether this one played to
                // its end.
                lastPosition_.reset();
                judge_.loaded(entry_);
                // A file loaded after the session has given up drawing does not clear the failure:
                // the error text and the paused state stay.
                bool gaveUp = session_ && session_->hasGivenUp();
                if (!gaveUp) model_->errorText = std::nullopt;
                model_->eof = false;
                if (failed_ && !gaveUp) {
                    failed_ = false;
                    // The failure paused the model itself; the engine may
                    // never report the pause it undoes here (set and cleared
                    // between two readings), so the model follows now.
                    model_->paused = false;
                    if (lane_) lane_->run([](MPVEngine& e) { e.pause(false); });
                }
                setTracks(news.tracks);
                model_->chapters = news.chapters;
                if (news.path) {
                    currentURL_ = std::filesystem::path(*news.path);
                    setTitle(*currentURL_);
                }
                // The track list gives a size before the video output is configured, so the window
                // can appear earlier. Only the selected video track counts; without a size the
                // window waits for `videoReconfig` or the fallback timer.
                if (!shown_) {
                    for (const auto& track : news.tracks) {
                        if (track.type != "video" || !track.selected) continue;
                        if (auto size = track.displaySize()) {
                            mark("size from the file's header " + std::to_string(size->first) + "x" +
                                 std::to_string(size->second));
                            fitToVideo(size->first, size->second);
                            show();
                        }
                        break;
                    }
                }
                updateSleep();
                break;
            }
            case K::videoReconfig:
                mark("video reconfig " + std::to_string(news.width) + "x" + std::to_string(news.height) +
                     " vo=" + news.videoOutput + " hwdec=" + news.hwdec);
                // A reconfiguration without a real size, such as 0x0, neither fits nor shows the
                // window.
                if (news.width >= 1 && news.height >= 1) {
                    fitToVideo(news.width, news.height);
                    show();
                }
                break;
            case K::endFile: {
                // Counts each ended file, whatever the reason, so `entry_` is the index of the
                // next: the first end has index 0 and leaves 1 for the next load to pass to
                // `judge_`.
                std::size_t index = entry_++;
                if (news.reason != MPVEngine::endReasonError) break;
                const double duration = model_->duration.get();
                // An engine error after the film has run its length is no failure. A duration of 0
                // means unknown here and is passed as none.
                if (MPVHostView::playedToItsEnd(Event::endFile(news.reason, news.error), lastPosition_,
                                                duration > 0 ? std::optional<double>(duration) : std::nullopt)) {
                    // No sound device: the picture played silently to its end.
                    mark("end-file: the end, without sound");
                    // With three files, index 2 is the last; an earlier one leaves the playlist to
                    // go on.
                    if (index + 1 >= files_.size()) {
                        model_->eof = true;
                        updateSleep();
                        reachedTheEnd();
                    }
                    break;
                }
                mark("end-file: error");
                std::vector<std::string> names;
                for (const auto& file : files_) names.push_back(displayName(file));
                auto verdict = judge_.errorEnd(index, names,
                                               files_.empty() ? QuickEndJudge::OpenCause::unknown
                                                              : openCause(files_.front()));
                if (!verdict) break;
                if (verdict->countsFailure && services_.countFailure) services_.countFailure("playback-error");
                fail(verdict->text);
                break;
            }
            case K::tracks: setTracks(news.tracks); break;
            case K::chapters: model_->chapters = news.chapters; break;
            case K::property: apply(news.name, news.value); break;
            case K::playbackRestart:
                // mpv also restarts playback after a seek, so the flag keeps this to the first
                // time.
                if (!firstFrame_) {
                    firstFrame_ = true;
                    mark(std::string("FIRST FRAME (playback restart) window=") + (shown_ ? "visible" : "hidden"));
                    // The key self-check runs once per process, on the first
                    // player that asks for it.
                    if (services_.keyCheck && services_.verify.keyCheckReport && lane_ &&
                        services_.registry->claimKeyCheck())
                        services_.keyCheck(shared_from_this(), *services_.verify.keyCheckReport);
                    if (services_.verify.viewTree)
                        viewTreeWork_ = MainQueue::after(viewTreeDelay,
                                                         weakly([](QuickPlayerController& c) { c.logViewTree(); }));
                }
                break;
            case K::shutdown: return;
        }
    }
}

// Carries one observed engine property into the model; a missing or mistyped value falls back to a
// default, except volume, which keeps its last reading. Names not listed are ignored.
void QuickPlayerController::apply(const std::string& name, const std::optional<Scalar>& value) {
    if (name == "duration") {
        double d = scalarAs<double>(value).value_or(0);
        // 0 stands for an unknown length, so NaN, infinity and negative readings become 0.
        model_->duration = std::isfinite(d) && d > 0 ? d : 0;
    } else if (name == "speed") {
        model_->speed = scalarAs<double>(value).value_or(1.0);
    } else if (name == "volume") {
        if (auto v = scalarAs<double>(value)) model_->volume = *v;
    } else if (name == "pause") {
        // A player that failed stays paused with its text in view: the
        // engine's first reading may come after the failure.
        model_->paused = scalarAs<bool>(value).value_or(false) || failed_;
        // After the model is set, because `playing` reads it.
        updateSleep();
        // Uses the model rather than the reading, so a failed player keeps its controls in view.
        if (model_->paused.get()) {
            showControls();
            saveResume(true);
        } else {
            hide(2.5);
        }
    } else if (name == "mute") {
        model_->muted = scalarAs<bool>(value).value_or(false);
    } else if (name == "eof-reached") {
        model_->eof = scalarAs<bool>(value).value_or(false);
        updateSleep();
        if (model_->eof.get()) {
            reachedTheEnd();
            judgeEnd();
        }
    } else if (name == "paused-for-cache") {
        model_->buffering = scalarAs<bool>(value).value_or(false);
    } else if (name == "playlist-pos" || name == "playlist-count") {
        // The two properties arrive separately, so each is kept and the text rebuilt from the
        // pair: position 0 of 3 reads `1 of 3`, and a single file has no such text.
        if (name == "playlist-pos") playlistPos_ = scalarAs<std::int64_t>(value).value_or(0);
        else playlistCount_ = scalarAs<std::int64_t>(value).value_or(1);
        if (playlistCount_ >= 2)
            model_->subtitle = std::to_string(playlistPos_ + 1) + " of " + std::to_string(playlistCount_);
        else
            model_->subtitle = std::nullopt;
    }
}

// Common to both ends: the engine's `eof-reached` and a last file that ended without sound. A
// bench run does not mark the film finished in the resume store.
void QuickPlayerController::reachedTheEnd() {
    showControls();
    if (!isBench_) services_.resume->finished(resumeIdentity(currentURL_));
}

// Asks the file system why the engine could not open a file, ruling out one cause after another: a
// file that exists and can be opened for reading is taken not to be media.
QuickEndJudge::OpenCause QuickPlayerController::openCause(const std::filesystem::path& file) {
    using C = QuickEndJudge::OpenCause;
    // A URL is no path, and the checks below would call it missing.
    if (file.native().find("://") != std::string::npos) return C::unknown;
    std::error_code ec;
    const auto state = std::filesystem::status(file, ec);
    // Tested before `ec`, which may be set for a missing file too and would make it `unreadable`.
    if (state.type() == std::filesystem::file_type::not_found) return C::missing;
    if (ec) return C::unreadable;
    if (std::filesystem::is_directory(state)) return C::notMedia;
    // `status` can succeed on a file without read permission, so it is opened to find out.
    std::ifstream in(file, std::ios::binary);
    if (!in) return C::unreadable;
    return C::notMedia;
}

// Puts the player into its failed state: text in view, paused, window shown even if it never had a
// picture. The state is set before `updateSleep`, which reads it; `lane_` is empty when the engine
// never booted. A file that loads later can clear the failure in `handle`.
void QuickPlayerController::fail(const std::string& message) {
    failed_ = true;
    model_->errorText = message;
    model_->paused = true;
    if (lane_) lane_->run([](MPVEngine& e) { e.pause(true); });
    updateSleep();
    show();
    showControls();
}

// False until a first file has loaded, since `currentURL_` is set there.
bool QuickPlayerController::playing() const {
    return !model_->paused.get() && !model_->eof.get() && !failed_ && !closing_ && currentURL_.has_value();
}

// To be called after a change to what `playing` reads, or the sleep guard follows the old state.
void QuickPlayerController::updateSleep() {
    if (sleep_) sleep_->follow(playing());
}

bool QuickPlayerController::claimsNowPlaying() const {
    if (!isBench_) return true;
    return services_.verify.nowPlaying;
}

namespace {

// The C++ type of a widget when it has a wrapper, else its GType's name.
std::string widgetTypeName(GtkWidget* widget) {
    if (auto* object = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget))) {
        int status = 0;
        const char* mangled = typeid(*object).name();
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : mangled;
        // `__cxa_demangle` allocates with malloc; on failure this frees null, which is allowed.
        std::free(plain);
        return name;
    }
    return G_OBJECT_TYPE_NAME(widget);
}

// Writes the widget before its children, indented two spaces a level: depth 3 gives six.
void logWidget(GtkWidget* widget, int depth, const std::function<void(const std::string&)>& mark) {
    char alpha[32];
    std::snprintf(alpha, sizeof alpha, "%g", gtk_widget_get_opacity(widget));
    // GTK draws without layers: each widget is drawn into its parent's
    // render nodes, so there is no layer, depth or sublayer to name.
    mark("view " + std::string(2 * depth, ' ') + widgetTypeName(widget) + " frame=" +
         std::to_string(gtk_widget_get_width(widget)) + "x" + std::to_string(gtk_widget_get_height(widget)) +
         " hidden=" + (gtk_widget_get_visible(widget) ? "false" : "true") + " alpha=" + alpha +
         " layer=- z=- sublayers=0");
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        logWidget(child, depth + 1, mark);
}

}  // namespace

// Calls itself again through a timer until the window has its fitted size; `viewTreeWaits_` allows
// 20 waits, and the 21st try logs the tree as it is.
void QuickPlayerController::logViewTree() {
    if (closing_) return;
    // The tree tells the window as fitted to its picture: a fit still on its
    // way to the window (a loaded machine answers the resize late) is waited
    // for, a few seconds at most.
    const bool fitted = laidOut_ && !resizePending_ && window_->get_width() == static_cast<int>(frame_.width) &&
                        window_->get_height() == static_cast<int>(frame_.height);
    if (!fitted && ++viewTreeWaits_ <= 20) {
        viewTreeWork_ = MainQueue::after(viewTreeDelay, weakly([](QuickPlayerController& c) { c.logViewTree(); }));
        return;
    }
    logWidget(GTK_WIDGET(window_->gobj()), 0, [this](const std::string& line) { mark(line); });
}

// The end.

void QuickPlayerController::shutDown() {
    // Both the window's close and the quit come here, so a second call does nothing.
    if (closing_) return;
    auto self = shared_from_this();  // the registry may hold the last reference
    saveResume(true);
    // From here the news, timers and signal handlers that test it return early.
    closing_ = true;
    showFallback_.cancel();
    tick_.cancel();
    hideWork_.cancel();
    hudWork_.cancel();
    resumeWork_.cancel();
    viewTreeWork_.cancel();
    if (sleep_) sleep_->release();
    if (lane_) lane_->run([](MPVEngine& e) { e.pause(true); });
    // libmpv requires the render context to be freed before its core is destroyed, so the session
    // is detached first and handed to the lane's teardown as well.
    if (session_) session_->detach();
    if (lane_) {
        // The teardown may end after the player is gone, so the callback captures the registry and
        // the timing and not `this`.
        auto* registry = services_.registry;
        auto timing = services_.timing;
        auto teardown = lane_->destroy(session_, [registry, timing](QuickTeardown done) {
            if (timing) timing->mark("engine destroyed");
            registry->engineGone(done);
        });
        // Lets `terminateAll` count this engine and wait for it.
        registry->tearingDown(teardown);
        // The lane's thread ends on a thread of its own.
        lane_.reset();
    }
    if (services_.nowPlaying) services_.nowPlaying(*this, false);
    // May drop the registry's reference to this player; `self` keeps it whole to the end of the
    // call and into the posted turn.
    services_.registry->closed(this);
    mark("player closed");
    // The window goes after this turn of the main loop, never inside its own
    // close handler.
    MainQueue::post([self] {});
}

}  // namespace orlen
