#pragma once
// A Quick Player window's engine lane: one serial queue that alone calls the
// window's engine. The main thread hands it work, reads values through it and
// gets the engine's events back as news, each on the main loop and never
// waiting for the lane. Once the teardown has run the engine is gone and every
// later run, read or drain is dropped without a call and without a delivery.
//
// Dropping a lane never joins its thread on the main loop: the queue goes to a
// short-lived thread of its own that waits for the queued work (the teardown
// included) and ends it there; a lane still closing when the process ends is
// left to the end.
//
// A lane can hold its engine's loads before their pictures: the engine stops
// each file once it is opened and before its tracks are chosen and its
// decoders and video output are made (libmpv's "on_preloaded" hook), until
// the lane lets the pictures go. A file can then be opened while the surface
// that shows it is still being made: its video output needs that surface's
// render context, and nothing is decoded before there is one. At that stop,
// held or not, the lane also gives the file's video decoder the threads its
// pictures need (QuickPlayerEngine::decoderThreads): fewer threads show the
// first picture sooner.
//
// The engine type is the libmpv binding (QuickEngineLane); tests drive the
// same lane with an engine of their own that answers the same calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MediaEngine/MPVEngine.hpp"
#include "OrlenApp/QuickPlayer/QuickEngineNews.hpp"
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SerialQueue.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"

namespace orlen {

// Signalled once a lane's engine is gone.
using QuickTeardown = std::shared_ptr<std::counting_semaphore<>>;

template <class Engine>
class BasicQuickEngineLane {
public:
    static constexpr const char* queueName = "com.marivone.orlen.quickplayer.engine";
    // The engine's stop between opening a file and choosing its tracks.
    static constexpr const char* pictureHook = "on_preloaded";
    using Consumer = std::function<void(std::vector<QuickEngineNews>)>;

    // The engine option the decoder threads go to.
    static constexpr const char* decoderThreadsOption = QuickPlayerEngine::decoderThreadsOption;

    // `timing` may be null (no trace lines). `hardwareThreads`: the computer's
    // (0 when unknown), for the decoder threads.
    BasicQuickEngineLane(std::shared_ptr<Engine> engine, std::shared_ptr<QuickTiming> timing,
                         unsigned hardwareThreads = std::thread::hardware_concurrency())
        : state_(std::make_shared<State>()), queue_(std::make_shared<SerialQueue>(queueName)) {
        state_->engine = std::move(engine);
        state_->timing = std::move(timing);
        state_->hardwareThreads = hardwareThreads;
    }

    ~BasicQuickEngineLane() {
        // No wake-up may reach the queue once it is handed away.
        queue_->post([state = state_] {
            if (state->engine) state->engine->setWakeupHandler({});
        });
        // Once that job has run no wake-up holds the queue, so the last
        // reference, and the join, are this thread's.
        std::thread([queue = std::move(queue_)]() mutable {
            queue->sync([] {});
            queue.reset();
        }).detach();
    }
    BasicQuickEngineLane(const BasicQuickEngineLane&) = delete;
    BasicQuickEngineLane& operator=(const BasicQuickEngineLane&) = delete;

    // Queues `work`; it runs with the engine, or not at all once it is gone.
    void run(std::function<void(Engine&)> work) {
        queue_->post([state = state_, work = std::move(work)] {
            if (state->engine) work(*state->engine);
        });
    }

    // Queues `get` and hands its value to `deliver` on the main loop.
    template <class Get, class Deliver>
    void read(Get get, Deliver deliver) {
        queue_->post([state = state_, get = std::move(get), deliver = std::move(deliver)]() mutable {
            if (!state->engine) return;
            auto value = get(*state->engine);
            MainQueue::post([deliver = std::move(deliver), value = std::move(value)]() mutable {
                deliver(std::move(value));
            });
        });
    }

    // Queues the hold: from then on every file the engine opens waits before
    // its tracks are chosen, until releasePictures(). Queue it before the
    // loads it holds.
    void holdPictures() {
        queue_->post([state = state_] {
            if (!state->engine) return;
            if (!state->engine->addHook(pictureHook)) {
                if (state->timing) state->timing->mark("engine refused the hold before pictures (lane)");
                return;
            }
            state->holdingPictures = true;
            state->hooked = true;
        });
    }

    // Queues the release: files held so far go on, in order, and later ones
    // no longer wait. Files the engine opens later pass the stop as soon as
    // the lane reads it.
    void releasePictures() {
        queue_->post([state = state_] {
            state->holdingPictures = false;
            auto held = std::exchange(state->heldHooks, {});
            if (!state->engine) return;
            for (auto id : held) state->engine->continueHook(id);
            if (!held.empty() && state->timing) state->timing->mark("pictures released (lane)");
        });
    }

    // Queues one pass over the engine's pending events; each piece of news
    // reaches `consumer` on the main loop on its own, in the engine's order.
    void drain(Consumer consumer) {
        queue_->post([state = state_, consumer = std::move(consumer)] { pass(*state, consumer); });
    }

    // A wake-up handler for the engine: it only queues a drain, while the lane
    // still exists.
    std::function<void()> wakeupHandler(Consumer consumer) {
        std::weak_ptr<SerialQueue> queue = queue_;
        std::weak_ptr<State> state = state_;
        return [queue, state, consumer = std::move(consumer)] {
            auto q = queue.lock();
            if (!q) return;
            q->post([state, consumer] {
                if (auto s = state.lock()) pass(*s, consumer);
            });
        };
    }

    // Queues the teardown: the engine is paused and dropped on the lane, the
    // answer is signalled, then `then` runs on the main loop with it.
    // `keepAlive` is released on the main loop after `then`.
    QuickTeardown destroy(std::shared_ptr<void> keepAlive, std::function<void(QuickTeardown)> then) {
        auto done = std::make_shared<std::counting_semaphore<>>(0);
        queue_->post([state = state_, done, keepAlive = std::move(keepAlive), then = std::move(then)]() mutable {
            if (state->engine) {
                state->engine->pause(true);
                state->engine->setWakeupHandler({});
                state->engine.reset();
            }
            done->release();
            MainQueue::post([done, keepAlive = std::move(keepAlive), then = std::move(then)]() mutable {
                if (then) then(done);
                keepAlive.reset();
            });
        });
        return done;
    }

private:
    struct State {
        std::shared_ptr<Engine> engine;  // on the queue only
        std::shared_ptr<QuickTiming> timing;
        bool shutDown = false;  // on the queue only
        // The hold before pictures (on the queue only): whether the engine
        // stops there at all, whether files wait, and the stops waiting.
        bool hooked = false;
        bool holdingPictures = false;
        std::vector<std::uint64_t> heldHooks;
        unsigned hardwareThreads = 0;
    };

    // An opened file's decoder threads, set before its decoder is made.
    static void chooseDecoder(State& state, Engine& engine) {
        const int threads = QuickPlayerEngine::decoderThreads(engine.tracks(), state.hardwareThreads);
        const bool taken = engine.set(decoderThreadsOption, std::to_string(threads));
        if (!state.timing) return;
        if (!taken) state.timing->mark("engine refused the decoder threads (lane)");
        else if (threads == 0) state.timing->mark("decoder threads: the engine's own (lane)");
        else state.timing->mark("decoder threads " + std::to_string(threads) + " (lane)");
    }

    static void send(const Consumer& consumer, QuickEngineNews news) {
        MainQueue::post([consumer, news = std::move(news)]() mutable {
            std::vector<QuickEngineNews> one;
            one.push_back(std::move(news));
            consumer(std::move(one));
        });
    }

    static void pass(State& state, const Consumer& consumer) {
        while (state.engine && !state.shutDown) {
            auto event = state.engine->nextEvent();
            if (!event) return;
            if (state.timing && state.timing->tracing())
                state.timing->mark("engine event " + traceName(*event) + " (lane)");
            Engine& engine = *state.engine;
            using K = QuickEngineNews::Kind;
            switch (event->kind) {
                case Event::Kind::fileLoaded: {
                    auto news = QuickEngineNews::of(K::fileLoaded);
                    news.path = engine.stringProperty("path");
                    news.tracks = engine.tracks();
                    news.chapters = engine.chapters();
                    send(consumer, std::move(news));
                    break;
                }
                case Event::Kind::videoReconfig: {
                    auto news = QuickEngineNews::of(K::videoReconfig);
                    news.width = engine.int64Property("dwidth").value_or(0);
                    news.height = engine.int64Property("dheight").value_or(0);
                    news.videoOutput = engine.stringProperty("current-vo").value_or("");
                    news.hwdec = engine.stringProperty("hwdec-current").value_or("?");
                    send(consumer, std::move(news));
                    break;
                }
                case Event::Kind::endFile: {
                    auto news = QuickEngineNews::of(K::endFile);
                    news.reason = event->reason;
                    news.error = event->error;
                    send(consumer, std::move(news));
                    break;
                }
                case Event::Kind::propertyChange: {
                    if (event->name == "track-list/count") {
                        auto news = QuickEngineNews::of(K::tracks);
                        news.tracks = engine.tracks();
                        send(consumer, std::move(news));
                    } else if (event->name == "chapter-list/count") {
                        auto news = QuickEngineNews::of(K::chapters);
                        news.chapters = engine.chapters();
                        send(consumer, std::move(news));
                    } else {
                        auto news = QuickEngineNews::of(K::property);
                        news.name = event->name;
                        news.value = event->value;
                        send(consumer, std::move(news));
                    }
                    break;
                }
                case Event::Kind::playbackRestart: send(consumer, QuickEngineNews::of(K::playbackRestart)); break;
                case Event::Kind::shutdown:
                    send(consumer, QuickEngineNews::of(K::shutdown));
                    // Whatever follows the engine's end is not reported.
                    state.shutDown = true;
                    return;
                case Event::Kind::hook:
                    // Only the lane's own stop is registered; any other is
                    // let go at once rather than left blocking the engine.
                    if (!state.hooked || event->name != pictureHook) {
                        engine.continueHook(event->hookID);
                        break;
                    }
                    chooseDecoder(state, engine);
                    if (state.holdingPictures) {
                        state.heldHooks.push_back(event->hookID);
                        if (state.timing) state.timing->mark("file opened; held before its pictures (lane)");
                    } else {
                        engine.continueHook(event->hookID);
                    }
                    break;
                case Event::Kind::other:
                case Event::Kind::audioReconfig:
                case Event::Kind::seek: break;
            }
        }
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<SerialQueue> queue_;
};

using QuickEngineLane = BasicQuickEngineLane<MPVEngine>;

}  // namespace orlen
