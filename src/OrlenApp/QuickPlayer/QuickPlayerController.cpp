#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"

#include "Platform/AppActivation.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <cxxabi.h>
#include <typeinfo>

#include <gdk/gdk.h>
#include <gdkmm/cursor.h>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>
#include <giomm/file.h>
#include <giomm/liststore.h>
#include <glib.h>
#include <gtkmm/filefilter.h>

#include "OrlenApp/QuickPlayer/QuickKeyVerify.hpp"
#include "OrlenApp/QuickPlayer/QuickPlacement.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerKeys.hpp"
#include "OrlenApp/QuickPlayer/QuickScrub.hpp"
#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "QuickPlayerCore/QuickPlayerControls.hpp"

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

std::string QuickPlayerController::displayName(const std::filesystem::path& file) {
    gchar* name = g_filename_display_basename(file.c_str());
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

std::string QuickPlayerController::titleFor(const std::filesystem::path& file) {
    std::string name = displayName(file);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

template <class Fn>
std::function<void()> QuickPlayerController::weakly(Fn fn) {
    return [weak = weak_from_this(), fn = std::move(fn)] {
        if (auto self = weak.lock(); self && !self->closing_) fn(*self);
    };
}

QuickPlayerController::QuickPlayerController(std::vector<std::filesystem::path> files, Services services)
    : files_(std::move(files)), services_(std::move(services)) {
    if (!services_.popups) throw std::invalid_argument("QuickPlayerController: no popup presenter");
    if (!services_.liveWork) throw std::invalid_argument("QuickPlayerController: no live-work reading");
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
    std::shared_ptr<QuickPlayerController> controller(new QuickPlayerController(std::move(files), std::move(services)));
    controller->build(cascadeFrom);
    return controller;
}

void QuickPlayerController::build(std::optional<QuickFrame> cascadeFrom) {
    const QuickPlayerVerify& verify = services_.verify;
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
    options.timingMark = [timing = services_.timing](const std::string& line) {
        if (timing) timing->mark(line);
    };
    options.firstFrameDrawn = weakly([](QuickPlayerController& c) {
        c.mark(std::string("FIRST PIXELS (frame drawn) window=") + (c.shown_ ? "visible" : "hidden"));
        if (c.services_.timing) c.services_.timing->setTracing(false);
        c.services_.registry->firstPixels();
    });
    options.renderError = [self = weak_from_this()](std::int32_t code, bool persistent) {
        auto c = self.lock();
        if (!c || c->closing_) return;
        c->mark("render failed: mpv error " + std::to_string(code) + (persistent ? ", still failing after retries" : ""));
        g_warning("Orlen quick player: mpv render failed (%d)%s", code, persistent ? " persistently" : "");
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
    auto self = weak_from_this();
    window_->controller = self;
    video_->controller = self;
    container_->controller = self;

    sleep_ = std::make_unique<QuickSleepGuard>(services_.app, window_.get());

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
    window_->property_fullscreened().signal_changed().connect([self] {
        auto c = self.lock();
        if (!c || c->closing_) return;
        c->model_->fullscreen = c->window_->is_fullscreen();
        if (c->model_->fullscreen.get()) c->hide(2.5);
        else c->showControls();
    });
    mark("window built (hidden) for " + (files_.empty() ? std::string() : displayName(files_.front())));
}

std::shared_ptr<MPVEngine> QuickPlayerController::bootEngine(const std::vector<QuickPlayerEngine::LoadItem>& loads,
                                                             double volume) {
    const QuickPlayerVerify& verify = services_.verify;
    auto options = QuickPlayerEngine::baseOptions(volume);
    if (verify.silent()) options.emplace_back("ao", "null");
    if (verify.engineLog) {
        options.emplace_back("log-file", *verify.engineLog);
        options.emplace_back("msg-level", "all=v");
    }
    bool muted = verify.muted();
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
    lane_->holdPictures();
    lane_->run([early = early_, loads, muted, timing = services_.timing](MPVEngine& e) {
        QuickPlayerEngine::prepare(e, muted);
        auto lines = QuickPlayerEngine::load(e, loads);
        early->failures.insert(early->failures.end(), lines.begin(), lines.end());
        if (timing) timing->mark("loadfile sent (lane)");
    });
    return engine;
}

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
    auto handler = lane_->wakeupHandler([weak](std::vector<QuickEngineNews> batch) {
        if (auto c = weak.lock()) c->handle(std::move(batch));
    });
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
    showFallback_ = MainQueue::after(services_.showFallback, weakly([](QuickPlayerController& c) { c.show(); }));
    tick_ = MainQueue::every(tickInterval, [weak] {
        auto c = weak.lock();
        if (!c || c->closing_) return false;
        c->onTick();
        return true;
    });
}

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
        fail(QuickEndJudge::openFailure(files_.empty() ? "" : displayName(files_.front())));
    } else if (render) {
        fail(startFailure);
    } else {
        mark("loadfile issued (" + std::to_string(files_.size()) + ")");
    }
}

void QuickPlayerController::handle(std::vector<QuickEngineNews> batch) {
    using K = QuickEngineNews::Kind;
    for (auto& news : batch) {
        if (closing_) return;
        switch (news.kind) {
            case K::fileLoaded: {
                mark("file loaded");
                if (currentURL_) saveResume(true);
                ++fileGeneration_;
                lastPosition_.reset();
                judge_.loaded(entry_);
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
                if (news.width >= 1 && news.height >= 1) {
                    fitToVideo(news.width, news.height);
                    show();
                }
                break;
            case K::endFile: {
                std::size_t index = entry_++;
                if (news.reason != 4) break;
                mark("end-file: error");
                std::vector<std::string> names;
                for (const auto& file : files_) names.push_back(displayName(file));
                auto verdict = judge_.errorEnd(index, names);
                if (!verdict) break;
                if (verdict->countsFailure && services_.countFailure) services_.countFailure("playback-error");
                fail(verdict->text);
                break;
            }
            case K::tracks: setTracks(news.tracks); break;
            case K::chapters: model_->chapters = news.chapters; break;
            case K::property: apply(news.name, news.value); break;
            case K::playbackRestart:
                if (!firstFrame_) {
                    firstFrame_ = true;
                    mark(std::string("FIRST FRAME (playback restart) window=") + (shown_ ? "visible" : "hidden"));
                    // The key self-check runs once per process, on the first
                    // player that asks for it.
                    if (services_.verify.keyCheckReport && lane_ && services_.registry->claimKeyCheck())
                        QuickKeyVerify::run(shared_from_this(), *services_.verify.keyCheckReport);
                    if (services_.verify.viewTree)
                        viewTreeWork_ = MainQueue::after(viewTreeDelay,
                                                         weakly([](QuickPlayerController& c) { c.logViewTree(); }));
                }
                break;
            case K::shutdown: return;
        }
    }
}

void QuickPlayerController::apply(const std::string& name, const std::optional<Scalar>& value) {
    if (name == "duration") {
        double d = scalarAs<double>(value).value_or(0);
        model_->duration = std::isfinite(d) && d > 0 ? d : 0;
    } else if (name == "speed") {
        model_->speed = scalarAs<double>(value).value_or(1.0);
    } else if (name == "volume") {
        if (auto v = scalarAs<double>(value)) model_->volume = *v;
    } else if (name == "pause") {
        model_->paused = scalarAs<bool>(value).value_or(false);
        updateSleep();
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
            showControls();
            judgeEnd();
            if (!isBench_) services_.resume->finished(resumeIdentity(currentURL_));
        }
    } else if (name == "paused-for-cache") {
        model_->buffering = scalarAs<bool>(value).value_or(false);
    } else if (name == "playlist-pos" || name == "playlist-count") {
        if (name == "playlist-pos") playlistPos_ = scalarAs<std::int64_t>(value).value_or(0);
        else playlistCount_ = scalarAs<std::int64_t>(value).value_or(1);
        if (playlistCount_ >= 2)
            model_->subtitle = std::to_string(playlistPos_ + 1) + " of " + std::to_string(playlistCount_);
        else
            model_->subtitle = std::nullopt;
    }
}

void QuickPlayerController::fail(const std::string& message) {
    failed_ = true;
    model_->errorText = message;
    model_->paused = true;
    if (lane_) lane_->run([](MPVEngine& e) { e.pause(true); });
    updateSleep();
    show();
    showControls();
}

bool QuickPlayerController::playing() const {
    return !model_->paused.get() && !model_->eof.get() && !failed_ && !closing_ && currentURL_.has_value();
}

void QuickPlayerController::updateSleep() {
    if (sleep_) sleep_->follow(playing());
}

bool QuickPlayerController::claimsNowPlaying() const {
    if (!isBench_) return true;
    return services_.verify.nowPlaying;
}

// Showing and fitting.

QuickFrame QuickPlayerController::workArea() const {
    auto monitors = QuickX11Window::monitors();
    double cx = frame_.x + frame_.width / 2, cy = frame_.y + frame_.height / 2;
    for (const auto& m : monitors) {
        const auto& g = m.geometry;
        if (cx >= g.x && cy >= g.y && cx < g.x + g.width && cy < g.y + g.height) return m.workArea;
    }
    if (auto index = QuickPlacement::monitorFor(monitors, std::nullopt)) return monitors[*index].workArea;
    // No X11 work area (Wayland): the first monitor's geometry.
    auto list = gdk_display_get_monitors(gdk_display_get_default());
    if (auto* monitor = GDK_MONITOR(g_list_model_get_item(list, 0))) {
        GdkRectangle r;
        gdk_monitor_get_geometry(monitor, &r);
        g_object_unref(monitor);
        return {double(r.x), double(r.y), double(r.width), double(r.height)};
    }
    return {0, 0, 1920, 1080};
}

void QuickPlayerController::fitToVideo(std::int64_t width, std::int64_t height) {
    if (width < 1 || height < 1) return;
    QuickWindowFit::Input input;
    input.width = width;
    input.height = height;
    input.workArea = workArea();
    input.frame = frame_;
    // The window's own size tells a user's resize only once it has been laid
    // out on screen at the last fitted size and no resize of ours is on its
    // way; before that it may still be its first default or a size it passes
    // through (a loaded machine can lay it out at several before ours).
    // A pixel or two off the fit is the window manager's rounding (its aspect
    // rule), not a resize.
    if (laidOut_ && reachedFit_ && !resizePending_ && window_->get_width() > 0 &&
        (std::abs(window_->get_width() - frame_.width) > 2 || std::abs(window_->get_height() - frame_.height) > 2)) {
        input.frame.width = window_->get_width();
        input.frame.height = window_->get_height();
    }
    input.fullscreen = model_->fullscreen.get();
    auto result = QuickWindowFit::fit(fit_, input);
    if (result.resizeAspect) aspect_ = result.resizeAspect;
    if (result.frame) {
        frame_ = *result.frame;
        reachedFit_ = false;
    }
    applySize(result.frame.has_value());
    if (shown_ && !headless_) QuickX11Window::moveTo(*window_, frame_.x, frame_.y);
}

void QuickPlayerController::show() {
    showFallback_.cancel();
    if (shown_ || closing_) return;
    overlay_->setModel(model_);
    shown_ = true;
    if (claimsNowPlaying() && services_.nowPlaying) services_.nowPlaying(*this, true);
    if (headless_) {
        frame_.x = -20000;
        frame_.y = -20000;
        if (undrawn_) {
            // Never mapped: the surface's hidden draws keep it playing.
            if (session_) session_->setVisible(false);
        } else {
            AppActivation::activate(G_OBJECT(window_->gobj()));
        }
    } else {
        AppActivation::activate(G_OBJECT(window_->gobj()));
    }
    if (session_) session_->requestRedraw();
    video_->grab_focus();
    mark("window shown " + std::to_string(std::lround(frame_.width)) + "x" + std::to_string(std::lround(frame_.height)));
    showControls();
    hide(2.5);
}

void QuickPlayerController::mapped() {
    if (closing_) return;
    // GTK 4 places nothing itself: the window manager gets the planned
    // position once the window is mapped (X11 only).
    // Once laid out, the window knows its border.
    if (auto surface = window_->get_surface()) {
        auto once = std::make_shared<sigc::connection>();
        *once = surface->signal_layout().connect([weak = weak_from_this(), once](int, int) {
            once->disconnect();
            auto c = weak.lock();
            if (!c || c->closing_) return;
            c->laidOut_ = true;
            c->applySize();
            // A fit made while the window was being shown reaches it once the
            // window has its first size (the next turn of the main loop).
            MainQueue::post(c->weakly([](QuickPlayerController& p) { p.applySize(true); }));
            // The window manager may raise a window it has just taken in.
            if (c->headless_) QuickX11Window::lower(*c->window_);
        });
    }
    // Every new size of the surface answers a resize of ours, if one is on
    // its way.
    if (auto surface = window_->get_surface())
        surface->signal_layout().connect([weak = weak_from_this()](int width, int height) {
            auto c = weak.lock();
            if (!c) return;
            // The window takes the surface's new size on this turn of the loop.
            if (!c->reachedFit_) MainQueue::post(c->weakly([](QuickPlayerController& p) { p.noteWindowSize(); }));
            if (!c->resizePending_) return;
            // GTK may lay the window out once more at a size of its own just
            // after it was shown: the resize is asked again, a few times.
            bool answered = std::abs(width - c->resizeTarget_.first) <= 2 && std::abs(height - c->resizeTarget_.second) <= 2;
            if (answered || ++c->resizeTries_ > 3 || c->closing_) {
                c->resizePending_ = false;
                return;
            }
            QuickX11Window::resizeTo(*c->window_, c->resizeTarget_.first, c->resizeTarget_.second);
        });
    QuickX11Window::moveTo(*window_, frame_.x, frame_.y);
    // A verification run's window stays off screen and behind the others.
    if (headless_) QuickX11Window::lower(*window_);
    if (model_->floating.get()) QuickX11Window::setAbove(*window_, true);
}

void QuickPlayerController::noteWindowSize() {
    if (closing_ || reachedFit_) return;
    reachedFit_ = std::abs(window_->get_width() - std::lround(frame_.width)) <= 2 &&
                  std::abs(window_->get_height() - std::lround(frame_.height)) <= 2;
}

void QuickPlayerController::applySize(bool refitted) {
    // The default size counts the window's drawn border (client-side
    // decorations) while the fitted size is the picture's: once the window
    // has a surface, the border is added.
    int dx = 0, dy = 0;
    if (auto surface = window_->get_surface(); surface && window_->get_mapped() && window_->get_width() > 0) {
        dx = std::max(0, surface->get_width() - window_->get_width());
        dy = std::max(0, surface->get_height() - window_->get_height());
    }
    window_->set_default_size(static_cast<int>(frame_.width) + dx, static_cast<int>(frame_.height) + dy);
    // A shown window keeps its size whatever its default: a new fit while
    // it is on screen (the picture changed shape) resizes the surface itself.
    if (refitted && window_->get_mapped() && window_->get_width() > 0 &&
        (window_->get_width() != static_cast<int>(frame_.width) || window_->get_height() != static_cast<int>(frame_.height)))
    {
        resizeTarget_ = {static_cast<int>(frame_.width) + dx, static_cast<int>(frame_.height) + dy};
        resizeTries_ = 0;
        resizePending_ = QuickX11Window::resizeTo(*window_, resizeTarget_.first, resizeTarget_.second);
    }
    // The window manager keeps the aspect of the whole surface, border
    // included: the picture's aspect at the fitted height, plus the border.
    if (aspect_ && aspect_->height > 0) {
        double height = frame_.height;
        QuickX11Window::keepAspect(
            *window_, QuickSize{std::round(aspect_->width / aspect_->height * height) + dx, height + dy});
    }
}

// Commands the views and the overlay send.

std::string QuickPlayerController::skipLabel(double seconds) {
    std::string sign = seconds < 0 ? "\u2212" : "+";
    double magnitude = std::fabs(seconds);
    long n = std::isfinite(magnitude) ? static_cast<long>(magnitude) : 0;
    if (n % 60 == 0 && n != 0) return sign + std::to_string(n / 60) + " min";
    return sign + std::to_string(n) + " s";
}

std::string QuickPlayerController::speedLabel(double speed) {
    char text[32];
    if (speed == std::floor(speed)) std::snprintf(text, sizeof text, "%.0f", speed);
    else if (speed * 4 == std::floor(speed * 4)) std::snprintf(text, sizeof text, "%.2f", speed);
    else std::snprintf(text, sizeof text, "%.1f", speed);
    std::string out = text;
    if (out.find('.') != std::string::npos && out.back() == '0') out.pop_back();
    return out + "\u00D7";
}

int QuickPlayerController::subtitleMargin(bool lifted, bool fullscreen, double height) {
    if (!lifted) return 22;
    double h = std::max(1.0, std::isfinite(height) ? height : 1.0);
    return static_cast<int>((fullscreen ? 100800.0 : 89280.0) / h + 22);
}

void QuickPlayerController::flash(const std::string& symbol, const std::string& text, std::optional<double> level) {
    if (closing_) return;
    model_->hud = QuickHUD{symbol, text, level};
    hudWork_.cancel();
    hudWork_ = MainQueue::after(hudSeconds, weakly([](QuickPlayerController& c) { c.model_->hud = std::nullopt; }));
}

void QuickPlayerController::perform(const QuickKeyMap::Action& action) {
    if (closing_) return;
    using K = QuickKeyMap::Action::Kind;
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
        return [weak, fn](auto value) {
            auto c = weak.lock();
            if (c && !c->closing_) fn(*c, value);
        };
    };
    switch (action.kind) {
        case K::playPause:
            lane_->read([](MPVEngine& e) { return QuickPlayerControls::togglePause(e); },
                        back([](QuickPlayerController& c, bool paused) {
                            if (paused) c.flash("pause.fill", "Pause");
                            else c.flash("play.fill", "Play");
                        }));
            break;
        case K::seek: {
            double by = action.amount;
            lane_->read(
                [by](MPVEngine& e) {
                    QuickPlayerControls::seekRelative(e, by);
                    return by;
                },
                back([](QuickPlayerController& c, double by) {
                    c.flash(by < 0 ? "gobackward" : "goforward", skipLabel(by));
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
                    double v = std::clamp(e.volume() + by, 0.0, 100.0);
                    e.setVolume(v);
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
    refreshPosition();
}

bool QuickPlayerController::handleKey(const QuickKeyMap::Chord& chord) {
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
    if (height < 1) height = frame_.height;
    std::string margin = std::to_string(subtitleMargin(up, model_->fullscreen.get(), height));
    // Only a change goes to the engine: every key press shows the controls,
    // and setting an option waits for the engine's core, which a seek keeps
    // busy; the lane's next reading (the position after the seek) would wait
    // behind it.
    if (margin == sentMargin_) return;
    sentMargin_ = margin;
    lane_->run([margin](MPVEngine& e) { e.set("sub-margin-y", margin); });
}

void QuickPlayerController::showControls() {
    if (closing_) return;
    hideWork_.cancel();
    if (!model_->controlsVisible.get()) model_->controlsVisible = true;
    liftSubtitles(true);
    setPointerHidden(false);
    refreshPosition();
}

void QuickPlayerController::hide(double after) {
    if (closing_) return;
    hideWork_.cancel();
    hideWork_ = MainQueue::after(after, weakly([](QuickPlayerController& c) {
        // Held while paused, at the end, on an error and while the pointer
        // rests on the seek bar.
        if (c.model_->paused.get() || c.model_->eof.get() || c.failed_ || c.model_->errorText->has_value() ||
            c.model_->hoverFraction->has_value())
            return;
        c.model_->controlsVisible = false;
        c.liftSubtitles(false);
        if (c.model_->fullscreen.get() || c.window_->is_active()) c.setPointerHidden(true);
    }));
}

void QuickPlayerController::pointerLeft() {
    if (!model_->paused.get() && !model_->eof.get()) hide(0.4);
}

void QuickPlayerController::resignedActive() {
    if (!model_->paused.get()) hide(2.5);
}

void QuickPlayerController::scrolled(double dx, double dy) {
    if (closing_ || failed_ || !lane_) return;
    auto by = QuickScrub::seekFor({dx, dy});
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
    if (!(duration > 0) || !std::isfinite(fraction)) return;
    double t = std::clamp(fraction * duration, 0.0, duration);
    lane_->run([t](MPVEngine& e) { QuickPlayerControls::seekAbsolute(e, t); });
    model_->position = t;
    if (model_->eof.get()) model_->eof = false;
}

void QuickPlayerController::setVolume(double volume) {
    if (closing_ || !std::isfinite(volume)) return;
    double v = std::clamp(volume, 0.0, 100.0);
    bool unmute = v > 0 && model_->muted.get();
    if (lane_)
        lane_->run([v, unmute](MPVEngine& e) {
            e.setVolume(v);
            if (unmute) e.setMuted(false);
        });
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
    if (fraction && duration > 0) {
        if (thumbnails_) {
            double at = *fraction * duration;
            thumbnails_->image(at, [weak = weak_from_this(), at](QuickThumbnailer::Picture picture) {
                auto c = weak.lock();
                if (!c || c->closing_) return;
                // Kept only while the pointer is still near the moment it shows.
                auto now = c->model_->hoverFraction.get();
                if (now && std::abs(*now * c->model_->duration.get() - at) <= hoverImageWindow)
                    c->model_->hoverImage = picture;
            });
        }
        if (*fraction >= 0) hideWork_.cancel();
    } else {
        model_->hoverImage = Glib::RefPtr<Gdk::Texture>();
    }
}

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

// Tracks, subtitles, chapters and Float on Top.

void QuickPlayerController::setTracks(const std::vector<Track>& tracks) {
    std::vector<Track> audio, subs;
    for (const auto& track : tracks) {
        if (track.type == "audio") audio.push_back(track);
        else if (track.type == "sub") subs.push_back(track);
    }
    model_->audioTracks = audio;
    model_->subTracks = subs;
}

void QuickPlayerController::refreshTracks() {
    if (!lane_) return;
    auto weak = weak_from_this();
    lane_->read([](MPVEngine& e) { return e.tracks(); },
                [weak](std::vector<Track> tracks) {
                    if (auto c = weak.lock(); c && !c->closing_) c->setTracks(tracks);
                });
}

void QuickPlayerController::selectAudio(std::optional<std::int64_t> id) {
    if (!lane_) return;
    std::string value = id ? std::to_string(*id) : "no";
    lane_->run([value](MPVEngine& e) { e.set("aid", value); });
    // The lane is serial: the lists read next show the new choice.
    refreshTracks();
}

void QuickPlayerController::selectSub(std::optional<std::int64_t> id) {
    if (!lane_) return;
    std::string value = id ? std::to_string(*id) : "no";
    lane_->run([value](MPVEngine& e) { e.set("sid", value); });
    refreshTracks();
}

void QuickPlayerController::jumpToChapter(std::size_t index) {
    if (!lane_) return;
    double chapter = static_cast<double>(index);
    lane_->run([chapter](MPVEngine& e) { e.set("chapter", chapter); });
}

void QuickPlayerController::addSubtitleFile() {
    if (closing_) return;
    chooser_ = Gtk::FileChooserNative::create("Add a Subtitle File", *window_, Gtk::FileChooser::Action::OPEN,
                                              "Add", "Cancel");
    chooser_->set_modal(true);
    chooser_->set_select_multiple(false);
    auto filter = Gtk::FileFilter::create();
    filter->set_name("Subtitles");
    for (const auto& extension : subtitleExtensions()) filter->add_suffix(extension);
    chooser_->add_filter(filter);
    chooser_->set_filter(filter);
    if (currentURL_)
        chooser_->set_current_folder(Gio::File::create_for_path(currentURL_->parent_path().string()));
    auto weak = weak_from_this();
    chooser_->signal_response().connect([weak](int response) {
        auto c = weak.lock();
        if (!c) return;
        auto chooser = std::move(c->chooser_);
        if (response != static_cast<int>(Gtk::ResponseType::ACCEPT) || !chooser) return;
        auto file = chooser->get_file();
        if (!file || file->get_path().empty()) return;
        c->addSubtitle(file->get_path());
    });
    chooser_->show();
}

void QuickPlayerController::addSubtitle(const std::filesystem::path& file) {
    if (closing_ || !lane_) return;
    std::string path = file.native();
    lane_->run([path](MPVEngine& e) {
        try {
            e.command({"sub-add", path, "select"});
        } catch (const EngineError&) {
        }
    });
    refreshTracks();
}

bool QuickPlayerController::floatAvailable() { return QuickX11Window::available(*window_); }

void QuickPlayerController::toggleFloat() {
    if (closing_) return;
    model_->floating = !model_->floating.get();
    QuickX11Window::setAbove(*window_, model_->floating.get());
}

void QuickPlayerController::setTitle(const std::filesystem::path& file) {
    std::string name = titleFor(file);
    model_->title = name;
    window_->set_title(name);
    thumbnails_ = std::make_unique<QuickThumbnailer>(file);
}

namespace {

// The C++ type of a widget when it has a wrapper, else its GType's name.
std::string widgetTypeName(GtkWidget* widget) {
    if (auto* object = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget))) {
        int status = 0;
        const char* mangled = typeid(*object).name();
        char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && plain ? plain : mangled;
        std::free(plain);
        return name;
    }
    return G_OBJECT_TYPE_NAME(widget);
}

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

// The end.

void QuickPlayerController::shutDown() {
    if (closing_) return;
    auto self = shared_from_this();  // the registry may hold the last reference
    saveResume(true);
    closing_ = true;
    showFallback_.cancel();
    tick_.cancel();
    hideWork_.cancel();
    hudWork_.cancel();
    resumeWork_.cancel();
    viewTreeWork_.cancel();
    if (sleep_) sleep_->release();
    if (lane_) lane_->run([](MPVEngine& e) { e.pause(true); });
    if (session_) session_->detach();
    if (lane_) {
        auto* registry = services_.registry;
        auto timing = services_.timing;
        auto teardown = lane_->destroy(session_, [registry, timing](QuickTeardown done) {
            if (timing) timing->mark("engine destroyed");
            registry->engineGone(done);
        });
        registry->tearingDown(teardown);
        // The lane's thread ends on a thread of its own.
        lane_.reset();
    }
    if (services_.nowPlaying) services_.nowPlaying(*this, false);
    services_.registry->closed(this);
    mark("player closed");
    // The window goes after this turn of the main loop, never inside its own
    // close handler.
    MainQueue::post([self] {});
}

}  // namespace orlen
