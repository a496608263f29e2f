#include "OrlenApp/QuickPlayer/MPVHostView.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <variant>

#include <gtk/gtk.h>

#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QuickPlayer/QuickPlayerSettings.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"

namespace orlen {

EngineReaper::~EngineReaper() {
    settle();
    std::lock_guard guard(lock_);
    for (auto& job : jobs_) {
        if (!job.thread.joinable()) continue;
        if (job.done->load()) job.thread.join();
        else job.thread.detach();  // a stalled stream: it ends by itself
    }
}

void EngineReaper::joinFinished() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (it->done->load()) {
            if (it->thread.joinable()) it->thread.join();
            it = jobs_.erase(it);
        } else {
            ++it;
        }
    }
}

void EngineReaper::release(std::shared_ptr<MPVEngine> engine) {
    if (!engine) return;
    std::lock_guard guard(lock_);
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    pending_->fetch_add(1);
    jobs_.push_back({std::thread([engine = std::move(engine), done, pending = pending_]() mutable {
                         engine.reset();
                         pending->fetch_sub(1);
                         done->store(true);
                     }),
                     done});
}

std::shared_ptr<EngineOrder> EngineReaper::order(EngineOrder::Make make, std::function<void()> answered) {
    auto order = std::make_shared<EngineOrder>();
    std::lock_guard guard(lock_);
    joinFinished();
    auto done = std::make_shared<std::atomic<bool>>(false);
    pending_->fetch_add(1);
    jobs_.push_back({std::thread([order, make = std::move(make), answered = std::move(answered), done,
                                  pending = pending_] {
                         order->fill(make);
                         answered();
                         pending->fetch_sub(1);
                         done->store(true);
                     }),
                     done, true});
    return order;
}

void EngineReaper::settle() {
    // Making an engine takes a bounded time (no stream is opened yet).
    std::vector<std::thread> making;
    {
        std::lock_guard guard(lock_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if (it->making) {
                making.push_back(std::move(it->thread));
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& thread : making)
        if (thread.joinable()) thread.join();
}

int EngineReaper::pending() const { return pending_->load(); }

MPVHostView::MPVHostView(Services services) : Gtk::Box(Gtk::Orientation::VERTICAL), services_(std::move(services)) {
    if (!services_.clock) throw std::invalid_argument("MPVHostView: no clock was given");
    add_css_class("orlen-player-host");
    set_hexpand(true);
    set_vexpand(true);
    set_focusable(true);
    services_.registry.views_.push_back(this);
}

MPVHostView::~MPVHostView() {
    *alive_ = false;
    endEngine();
    std::erase(services_.registry.views_, this);
    if (services_.registry.current_ == this) services_.registry.current_ = nullptr;
}

MPVHostView* MPVHostRegistry::attached() {
    if (openGLMissing_) return current_;
    if (!current_ && !views_.empty()) views_.back()->attach();
    else if (current_ && current_->making()) current_->attach();
    return current_;
}

void MPVHostRegistry::attachEvery() {
    if (openGLMissing_) return;
    MPVHostView* was = current_;
    const auto views = views_;
    for (MPVHostView* view : views)
        if (!openGLMissing_ && !view->engine() && !view->making()) view->attachSoon();
    if (was) current_ = was;
}

void MPVHostView::log(const std::string& line) const {
    if (services_.log) services_.log(line);
    else Log::line(line);
}

void MPVHostView::makeSurface() {
    if (area_) {
        remove(*area_);
        area_ = nullptr;
    }
    session_.reset();
    firstFrameOnScreen_ = false;
    surfaceMade_ = true;
    sessionClosed_ = false;
    std::weak_ptr<bool> alive = alive_;
    QuickGLSession::Options options;
    options.onScreenGrace = services_.onScreenGrace;
    options.clock = services_.clock;
    options.firstFrameDrawn = [this, alive] {
        if (alive.lock()) firstFrameOnScreen_ = true;
    };
    options.rehearsalDrawn = [this, alive] {
        if (alive.lock() && warmingUp_) endWarmUp(true);
    };
    options.renderError = [this, alive](std::int32_t code, bool gaveUp) {
        if (!alive.lock()) return;
        log("ORLEN_PLAYER: mpv render failed (" + std::to_string(code) + ")" +
            (gaveUp ? "; still failing, rebuilt on the next play" : ""));
    };
    if (services_.makeSession) {
        installSession(services_.makeSession(std::move(options)));
        return;
    }
    sessionComing_ = true;
    auto now = QuickGLArea::makeSessionSoon(gdk_display_get_default(), std::move(options),
                                            [this, alive](std::shared_ptr<QuickGLSession> session) {
                                                if (!alive.lock()) return;
                                                sessionComing_ = false;
                                                installSession(std::move(session));
                                                finishMaking();
                                            });
    // Answered at once: nothing to wait for.
    if (sessionComing_) sessionNow_ = std::move(now);
}

void MPVHostView::installSession(std::shared_ptr<QuickGLSession> session) {
    sessionNow_ = nullptr;
    session_ = std::move(session);
    if (!session_) return;
    area_ = Gtk::make_managed<QuickGLArea>(session_);
    area_->set_hexpand(true);
    area_->set_vexpand(true);
    append(*area_);
}

MPVEngine::Options MPVHostView::engineOptions() {
    MPVEngine::Options options{{"target-prim", "bt.709"}, {"osc", "no"}, {"ao", QuickPlayerEngine::soundOutputs}};
    const auto quiet = QuickPlayerEngine::noScriptOptions();
    options.insert(options.end(), quiet.begin(), quiet.end());
    return options;
}

void MPVHostView::attach() {
    attachSoon();
    // What is still being made is waited for here: the context, then the
    // engine (each answer finishes the attach once both are in).
    if (sessionComing_ && sessionNow_) std::exchange(sessionNow_, nullptr)();
    if (auto order = order_) {
        order->wait();
        finishMaking();
    }
}

void MPVHostView::attachSoon() {
    services_.registry.current_ = this;
    if (!engine_) {
        if (!making()) startMaking();
        if (making()) return;  // finishMaking ends the attach
    }
    pausedInEngine_.reset();
    settleAttach();
}

void MPVHostView::startMaking() {
    if (!surfaceMade_ || sessionClosed_) makeSurface();
    if (!session_ && !sessionComing_) {
        noOpenGL();
        return;
    }
    // The stored sound device and the mute go in as options before the
    // engine starts, on the worker: set on the made engine they wait on the
    // main loop for its core, on the way to the play.
    auto make = [makeEngine = services_.makeEngine, videoOff = services_.videoOff, muted = services_.muted,
                 device = QuickPlayerSettings::audioDevice.read(services_.defaults)] {
        auto options = engineOptions();
        options.emplace_back("audio-device", device);
        if (muted) options.emplace_back("mute", "yes");
        auto engine = makeEngine ? makeEngine(options)
                                 : MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt, hardwareDecoder,
                                                     options);
        if (!engine) throw std::runtime_error("no engine");
        if (videoOff) engine->set("vid", "no");
        // Each file's video decoder gets the threads its pictures need, chosen
        // at the engine's stop before the decoder is made: a frame-threaded
        // decoder given a thread per core fills every thread with a frame
        // before it gives its first picture.
        engine->chooseAtPreload([cores = std::thread::hardware_concurrency()](const std::vector<Track>& tracks) {
            return MPVEngine::Options{
                {QuickPlayerEngine::decoderThreadsOption,
                 std::to_string(QuickPlayerEngine::decoderThreads(tracks, cores))}};
        });
        // Position and duration arrive as events: reading them directly
        // waits for the engine's core, which a stream being opened keeps
        // busy for hundreds of milliseconds.
        engine->observe("time-pos", MPVEngine::ObservedFormat::double_);
        engine->observe("duration", MPVEngine::ObservedFormat::double_);
        return engine;
    };
    std::weak_ptr<bool> alive = alive_;
    order_ = services_.reaper.order(std::move(make), [this, alive] {
        MainQueue::post([this, alive] {
            if (alive.lock()) finishMaking();
        });
    });
}

void MPVHostView::noOpenGL() {
    services_.registry.openGLMissing_ = true;
    log("ORLEN_PLAYER: no OpenGL context, so there is no picture surface; not starting the engine");
}

void MPVHostView::finishMaking() {
    if (sessionComing_ || !order_ || !order_->answered()) return;
    auto order = std::exchange(order_, nullptr);
    std::string failure;
    auto engine = order->take(failure);
    if (!session_) {
        if (engine) services_.reaper.release(std::move(engine));
        noOpenGL();
    } else if (!engine) {
        log("ORLEN_PLAYER: render engine failed: " + failure);
    } else {
        try {
            session_->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
            engine_ = std::move(engine);
            if (!services_.videoOff) {
                std::weak_ptr<bool> alive = alive_;
                warmUp_ = MainQueue::after(warmUpDelay, [this, alive] {
                    if (alive.lock()) startWarmUp();
                });
            }
        } catch (const std::exception& error) {
            log(std::string("ORLEN_PLAYER: render engine failed: ") + error.what());
            services_.reaper.release(std::move(engine));
        }
    }
    pausedInEngine_.reset();
    if (!engine_) log("ORLEN_PLAYER: MPVEngine failed to construct");
    startPump();
    // The play given while the engine was made, as it was asked last.
    if (auto play = std::exchange(queuedPlay_, std::nullopt); play && engine_) {
        std::weak_ptr<bool> alive = alive_;
        load(play->url, play->startAt);
        if (!alive.lock()) return;
    }
    if (engine_ && currentItem_ && wantPaused_) {
        engine_->pause(*wantPaused_);
        pausedInEngine_ = *wantPaused_;
        ++pauseCommands_;
    }
    for (auto& step : std::exchange(queuedLevels_, {}))
        if (engine_) setLevel(step.level, step.to);
}

bool MPVHostView::seekTo(double seconds) { return seek(seconds, false); }

bool MPVHostView::seekBy(double seconds) { return seek(seconds, true); }

bool MPVHostView::seek(double seconds, bool relative) {
    if (!engine_ && queuedPlay_) {
        queuedPlay_->startAt = std::max(0.0, relative ? queuedPlay_->startAt + seconds : seconds);
        return true;
    }
    if (!engine_ || !currentItem_) return false;
    try {
        if (relative)
            engine_->seekBy(seconds);
        else
            engine_->seekTo(seconds);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void MPVHostView::changeLevel(Level level, std::function<double(double)> to, bool outright) {
    if (engine_) {
        setLevel(level, to);
        return;
    }
    if (!making()) return;
    if (outright) std::erase_if(queuedLevels_, [level](const LevelStep& step) { return step.level == level; });
    queuedLevels_.push_back({level, std::move(to)});
}

void MPVHostView::setLevel(Level level, const std::function<double(double)>& to) {
    if (level == Level::volume) engine_->setVolume(to(engine_->volume()));
    else engine_->setSpeed(to(engine_->speed()));
}

void MPVHostView::settleAttach() {
    applyStoredAudioDevice();
    if (!engine_) log("ORLEN_PLAYER: MPVEngine failed to construct");
    if (engine_ && services_.muted) engine_->setMuted(true);
    startPump();
}

void MPVHostView::startPump() {
    if (pump_.active()) return;
    std::weak_ptr<bool> alive = alive_;
    pump_ = MainQueue::every(pumpInterval, [this, alive] {
        if (!alive.lock()) return false;
        pumpOnce();
        // With nothing loaded and no warm-up to come there is nothing to
        // read: the pump sleeps until something plays (play and the warm-up
        // start it again), so an idle program does not wake for it.
        return pumpNeeded();
    });
}

bool MPVHostView::pumpNeeded() const { return currentItem_ || warmingUp_ || warmUp_.active(); }

void MPVHostView::startWarmUp() {
    warmUp_ = ScopedTimer();
    if (!engine_ || !session_ || loaded_) return;
    session_->setRehearsing(true);
    warmingUp_ = true;
    startPump();
    warmUpStarted_ = services_.clock->monotonic();
    try {
        engine_->load(MediaURL::remote(warmUpSource), 0);
    } catch (const std::exception&) {
        endWarmUp(false);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    warmUp_ = MainQueue::after(warmUpLimit, [this, alive] {
        if (alive.lock() && warmingUp_) endWarmUp(false);
    });
}

void MPVHostView::endWarmUp(bool drawn) {
    warmUp_ = ScopedTimer();
    if (!warmingUp_) return;
    warmingUp_ = false;
    if (drawn) warmUpSeconds_ = services_.clock->monotonic() - warmUpStarted_;
    // The session keeps rehearsing until an item loads: what the engine
    // announces as the clip stops is drawn hidden too.
    if (engine_ && !loaded_) engine_->stop();
}

bool MPVHostView::readEvents() {
    if (!engine_) return false;
    while (auto event = engine_->nextEvent()) {
        if (event->kind == Event::Kind::endFile) {
            // The warm-up's clip did not open (or ended before a frame was drawn).
            if (warmingUp_ && !loaded_) endWarmUp(false);
            if (playedToItsEnd(*event, lastPosition_, knownDuration_ ? knownDuration_ : duration_)) endedAtEOF_ = true;
        } else if (event->kind == Event::Kind::playbackRestart) {
            restarted_ = true;
        } else if (event->kind == Event::Kind::propertyChange) {
            const double* value = event->value ? std::get_if<double>(&*event->value) : nullptr;
            std::optional<double> number = value ? std::optional<double>(*value) : std::nullopt;
            if (event->name == "time-pos") {
                position_ = number;
                if (number && std::isfinite(*number)) lastPosition_ = number;
            }
            else if (event->name == "duration") duration_ = number;
        }
    }
    if (currentItem_ && duration_ && std::isfinite(*duration_) && *duration_ > 0) knownDuration_ = duration_;
    return std::exchange(endedAtEOF_, false);
}

void MPVHostView::pumpOnce() {
    if (readEvents() && currentItem_) {
        // The engine no longer knows the position of a file it finished:
        // the item was played to its duration.
        if (knownDuration_) {
            lastReport_ = services_.clock->monotonic();
            if (onProgress_) onProgress_(*currentItem_, *knownDuration_, *knownDuration_);
        } else {
            report();
        }
        std::string id = currentItem_->entry.id;
        std::weak_ptr<bool> alive = alive_;
        services_.center.post(endedNotification, {{"id", id}});
        if (!alive.lock()) return;
        ended_.emit(id);
        if (!alive.lock()) return;
    }
    if (services_.clock->monotonic() - lastReport_ >= reportEvery) report();
    pumped_.emit();
}

bool MPVHostView::playedToItsEnd(const Event& end, std::optional<double> lastPosition, std::optional<double> duration) {
    if (end.kind != Event::Kind::endFile) return false;
    if (end.reason == MPVEngine::endReasonEOF) return true;
    if (end.reason != MPVEngine::endReasonError || end.error != MPVEngine::errorAudioOutputInit) return false;
    if (!lastPosition || !duration || !std::isfinite(*lastPosition) || !std::isfinite(*duration)) return false;
    return *duration > 0 && *lastPosition > 0 && *lastPosition >= *duration - endSlack;
}

std::optional<double> MPVHostView::position() const {
    if (!currentItem_ || !position_ || !std::isfinite(*position_)) return std::nullopt;
    return position_;
}

std::optional<double> MPVHostView::duration() const {
    if (!currentItem_) return std::nullopt;
    if (duration_ && std::isfinite(*duration_) && *duration_ > 0) return duration_;
    return knownDuration_;
}

void MPVHostView::report() {
    if (!currentItem_ || !engine_) return;
    // What the engine has queued since the last tick, so that a report made
    // on a pause or a switch carries the latest position. An ending read
    // here is kept for the next tick.
    endedAtEOF_ = readEvents() || endedAtEOF_;
    const auto& position = position_;
    const auto& duration = duration_;
    if (!position || !duration || !std::isfinite(*position) || !std::isfinite(*duration) || *duration <= 0) return;
    lastReport_ = services_.clock->monotonic();
    if (onProgress_) onProgress_(*currentItem_, *position, *duration);
}

void MPVHostView::play(const std::string& url, double startAt) {
    if (session_ && session_->hasGivenUp()) {
        endEngine();
        makeSurface();
    }
    attachSoon();
    std::weak_ptr<bool> alive = alive_;
    MainQueue::post([this, alive] {
        if (!alive.lock()) return;
        auto* root = get_root();
        auto* window = root ? dynamic_cast<Gtk::Window*>(root) : nullptr;
        if (!window) return;
        // A text entry with the keyboard (the library's search) keeps it.
        if (auto* focus = window->get_focus()) {
            if (GTK_IS_TEXT(focus->gobj()) || GTK_IS_EDITABLE(focus->gobj()) || GTK_IS_TEXT_VIEW(focus->gobj()))
                return;
        }
        grab_focus();
    });
    lastReport_ = services_.clock->monotonic();
    if (!engine_) {
        if (making()) queuedPlay_ = QueuedPlay{url, startAt};
        return;
    }
    load(url, startAt);
}

void MPVHostView::load(const std::string& url, double startAt) {
    bool afterWarmUp = session_ && session_->rehearsing();
    if (afterWarmUp) {
        session_->setRehearsing(false);
        // What the warm-up's clip left queued (its start of playback) is
        // not the item's.
        readEvents();
        endedAtEOF_ = false;
        position_.reset();
        duration_.reset();
        lastPosition_.reset();
        restarted_ = false;
    }
    try {
        engine_->load(url.starts_with("/") ? MediaURL::file(url) : MediaURL::remote(url), startAt);
        ++loads_;
    } catch (const std::exception& error) {
        log(std::string("ORLEN_PLAYER: loadURL failed: ") + error.what());
        return;
    }
    if (!afterWarmUp) return;
    // The engine's video output opens again after the warm-up and announces
    // black frames first: the first frame counts from the item's start of
    // playback on. Its events are read briefly at a short interval for it.
    session_->holdFirstFrame(true);
    double since = services_.clock->monotonic();
    std::weak_ptr<bool> living = alive_;
    restartWatch_ = MainQueue::every(restartWatchInterval, [this, living, since] {
        if (!living.lock()) return false;
        endedAtEOF_ = readEvents() || endedAtEOF_;
        bool done = restarted_ || !engine_ || services_.clock->monotonic() - since > warmUpLimit;
        if (done && session_) session_->holdFirstFrame(false);
        return !done;
    });
}

void MPVHostView::endEngine() {
    pump_ = ScopedTimer();
    warmUp_ = ScopedTimer();
    restartWatch_ = ScopedTimer();
    warmingUp_ = false;
    queuedPlay_.reset();
    queuedLevels_.clear();
    if (session_) session_->holdFirstFrame(false);
    if (order_) {
        // Made after this, it is destroyed where it was made.
        std::exchange(order_, nullptr)->drop([this](std::shared_ptr<MPVEngine> engine) {
            services_.reaper.release(std::move(engine));
        });
        if (services_.registry.current_ == this) services_.registry.current_ = nullptr;
    }
    if (engine_) {
        if (currentItem_) report();
        engine_->pause(true);
        // The render context goes on the main loop with the GL context current;
        // the engine itself on a thread of the reaper's.
        if (session_) {
            session_->detach();
            sessionClosed_ = true;
        }
        services_.reaper.release(std::move(engine_));
        engine_.reset();
        position_.reset();
        duration_.reset();
        lastPosition_.reset();
        endedAtEOF_ = false;
        pausedInEngine_.reset();
        if (services_.registry.current_ == this) services_.registry.current_ = nullptr;
    }
}

void MPVHostView::applyStoredAudioDevice() {
    auto device = QuickPlayerSettings::audioDevice.read(services_.defaults);
    if (engine_) engine_->setAudioDevice(device);
}

void MPVHostView::update(const PlayerSurface& surface) {
    onProgress_ = surface.onProgress;
    wantPaused_ = !surface.isPlaying;
    if (surface.item && (!loaded_ || *loaded_ != surface.item->entry.id)) {
        loaded_ = surface.item->entry.id;
        report();
        if (warmingUp_) endWarmUp(false);
        warmUp_ = ScopedTimer();
        if (engine_) engine_->stop();
        // An ending or a position of the item left behind (or of the
        // warm-up's clip) is not this one's.
        endedAtEOF_ = false;
        position_.reset();
        duration_.reset();
        lastPosition_.reset();
        currentItem_ = surface.item;
        knownDuration_.reset();
        play(surface.item->streamURL, surface.startAt);
    } else if (!surface.item && loaded_) {
        loaded_.reset();
        queuedPlay_.reset();
        report();
        if (engine_) engine_->stop();
        currentItem_.reset();
        knownDuration_.reset();
        lastPosition_.reset();
    }
    bool wantPaused = !surface.isPlaying;
    if (!pausedInEngine_ || *pausedInEngine_ != wantPaused) {
        if (engine_) {
            engine_->pause(wantPaused);
            pausedInEngine_ = wantPaused;
            ++pauseCommands_;
        }
    }
    if (!surface.isPlaying) report();
}

}  // namespace orlen
