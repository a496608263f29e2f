/*
 * Checks the player's keyboard shortcuts on a running film by pressing each key and comparing what
 * the engine reports before and after. The steps form a chain of callbacks: wait for the window,
 * pause, read the film's length and frame rate, then run the seek, frame-step and level cases, the
 * two mapping checks and the playlist keys, and at last write the report. Each step starts the
 * next only when its own reading is in, so one key is under test at a time. One shared object
 * carries the report lines and counts, and pending callbacks keep it alive. Keys go through XTEST
 * if the window is active, otherwise straight to the player's handler.
 */
#include "QuickPlayerVerify/QuickKeyVerify.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "OrlenApp/QuickPlayer/QuickPlayerController.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerKeys.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/KeySink.hpp"
#include "Platform/MainQueue.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen::QuickKeyVerify {

namespace {

using Chord = QuickKeyMap::Chord;

// A key as the check presses it: the player's key name and the modifiers as
// the player reads them (Ctrl is `command`, Alt `option`, Super `control`).
struct Key {
    std::string name;
    bool ctrl = false, alt = false, super = false, shift = false;
    Chord chord() const { return Chord(name, ctrl, alt, super, shift); }
    // The X keysym XTEST presses.
    std::string keysym() const {
        // Other names pass unchanged because they are keysym names already, such as "Right", "Up",
        // "Return" or "x".
        if (name == "Space") return "space";
        if (name == "Backspace") return "BackSpace";
        if (name == ".") return "period";
        if (name == ",") return "comma";
        return name;
    }
};

// `want` is the signed change of position in seconds: 10 for a jump forward, -10 for one back.
struct SeekCase {
    const char* label;
    Key key;
    double want;
};
// `direction` is 1 or -1, the sign the change of position must have. The size of the step comes
// from the film's frame rate.
struct FrameCase {
    const char* label;
    Key key;
    int direction;
};

using Reading = std::function<double(MPVEngine&)>;
// A key judged by one engine value read before and after it. `setup` may be null; the case then
// starts from the level the case before it left, so the order of the list matters.
struct LevelCase {
    const char* label;
    Key key;
    std::function<void(QuickPlayerController&)> setup;
    Reading read;
    std::function<bool(double before, double after)> check;
};

// Values go to snprintf as they are, so they must match the pattern's types and text must be a C
// string. Output past 511 characters is cut.
std::string format(const char* pattern, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Holds the state of one run. It must be owned by a shared_ptr, because the helpers below call
// shared_from_this() to keep it alive between steps.
struct Run : std::enable_shared_from_this<Run> {
    std::shared_ptr<QuickPlayerController> player;
    std::filesystem::path out;
    std::unique_ptr<KeySink> keys;
    std::vector<std::string> lines;
    int fails = 0;
    int notMeasured = 0;
    // The place in the list now running. The seek, frame and level lists use it in turn, so it
    // must be 0 when each begins.
    std::size_t index = 0;
    // Seconds for one frame; 0 means the film gave no usable rate and the frame steps cannot be
    // judged.
    double framePeriod = 0;
    // True while keys go through XTEST, false when they are handed to the player directly. It also
    // decides how the report words its scope.
    bool dispatchMeasured = false;
    // Presses the window's handler has seen, and who waits for the next one.
    std::optional<bool> lastRouted;
    // Set only while a press waits for its answer. There is room for one, so a second press must
    // not start before the first has called `done`.
    std::function<void(bool)> onRouted;
    sigc::connection routed;
    MainQueue::Timer routeTimeout;

    // Does not test for a missing lane; run() starts nothing for a player without one.
    QuickEngineLane& lane() { return *player->lane(); }

    // The step gets the run as an argument and need not capture it; the copy of the shared pointer
    // held here keeps the run alive until the step is called.
    void after(double seconds, std::function<void(Run&)> step) {
        MainQueue::after(seconds, [self = shared_from_this(), step = std::move(step)] { step(*self); });
    }
    // Runs `get` on the engine's lane and passes its value to `then`, again holding the run until
    // the answer comes. `get` should touch only the engine it is given.
    template <class T>
    void read(std::function<T(MPVEngine&)> get, std::function<void(Run&, T)> then) {
        lane().read(std::move(get), [self = shared_from_this(), then = std::move(then)](T value) { then(*self, value); });
    }

    // Delivers a key; `done` gets whether the player took it, once the
    // player's handler has seen it.
    void press(const Key& key, std::function<void(Run&, bool)> done) {
        // On this path `done` is called before press() returns, so a caller must have finished its
        // own work by then.
        if (!dispatchMeasured) {
            bool handled = player->handleKey(key.chord());
            done(*this, handled);
            return;
        }
        KeySink::Modifiers mods{key.ctrl, key.alt, key.super, key.shift};
        // A key that could not be sent is reported as not handled at once, without the wait of
        // three seconds.
        if (!keys || !keys->press(key.keysym(), mods)) {
            done(*this, false);
            return;
        }
        auto self = shared_from_this();
        // Whichever comes first, the window's signal or the timeout, ends the wait. Stopping the
        // timer and clearing the callback first keeps the other from answering too, and leaves the
        // slot free for a new press made inside `done`.
        onRouted = [self, done](bool handled) {
            self->routeTimeout.cancel();
            self->onRouted = nullptr;
            done(*self, handled);
        };
        // A press the window never sees counts as not handled.
        routeTimeout = MainQueue::after(3.0, [self] {
            // Calls a copy, since the callback clears `onRouted` while it is still running. The
            // signal handler in start() does the same.
            if (auto fn = self->onRouted) fn(false);
        });
    }

    // The first frame may come before the window is shown and active: the
    // check begins once it is, or after three seconds without it.
    void begin(int tries) {
        // A player that is already closing ends the check here, with no report written.
        if (player->closing()) return;
        // 30 tries 0.1 s apart make up the three seconds.
        if (!player->window().is_active() && tries < 30) {
            after(0.1, [tries](Run& r) { r.begin(tries + 1); });
            return;
        }
        start();
    }

    // Settles how keys are delivered, connects the window's signal and pauses the film before the
    // first case. The choice holds for the rest of the run, even if the window becomes active or
    // inactive later.
    void start() {
        lines.push_back("quick-keys: started +" + std::to_string(player->timingSinceStartMs()) + "ms");
        dispatchMeasured = player->window().is_active();
        if (dispatchMeasured) {
            std::string error;
            keys = KeySink::xtest("", &error);
            // Without XTEST the check falls back to direct calls, just as for an inactive window.
            if (!keys) dispatchMeasured = false;
        }
        lines.push_back(std::string("dispatch: ") + (dispatchMeasured ? "XTEST, the desktop's own key path"
                                                                      : "handleKey directly (window not active); GTK "
                                                                        "key dispatch NOT MEASURED"));
        auto self = shared_from_this();
        routed = player->window().keyRouted.connect([self](bool handled) {
            if (auto fn = self->onRouted) fn(handled);
        });
        // Pausing keeps playing time out of the measurements: otherwise the 0.6 s wait after a key
        // would itself add to the difference, far more than one frame. The model is set as well so
        // that it agrees with the engine.
        lane().run([](MPVEngine& e) { e.pause(true); });
        player->model().paused = true;
        after(0.8, [](Run& r) { r.fixture(); });
    }

    void fixture() {
        struct Fixture {
            double duration, fps;
        };
        read<Fixture>(
            [](MPVEngine& e) {
                double fps = e.doubleProperty("container-fps").value_or(0);
                // Written as a negation so that a NaN also leads to the second property. An
                // infinite rate is turned into 0 below.
                if (!(fps > 0)) fps = e.doubleProperty("estimated-vf-fps").value_or(0);
                return Fixture{e.duration().value_or(0), std::isfinite(fps) ? fps : 0};
            },
            [](Run& r, Fixture f) {
                r.framePeriod = f.fps > 0 ? 1 / f.fps : 0;
                r.lines.push_back(format("fixture: duration %.0f s, %.2f frames per second", f.duration, f.fps));
                // The seeks start at 1000 s and the longest goes 900 s forward to 1900 s, so a
                // shorter film has no room for them and they are counted as not measured.
                if (f.duration >= seekFixtureSeconds) {
                    r.lane().run([](MPVEngine& e) {
                        try {
                            // The seek is exact, not to the nearest keyframe. A command that
                            // throws is passed over, as each case measures from its own starting
                            // position.
                            e.command({"seek", "1000", "absolute+exact"});
                        } catch (const EngineError&) {
                        }
                    });
                    r.after(0.6, [](Run& r) { r.seek(); });
                } else {
                    r.lines.push_back(
                        format("NOT MEASURED the ten seeks (the film is %.0f s; they need 1,915 s)", f.duration));
                    // Must equal the number of cases in seek().
                    r.notMeasured += 10;
                    r.index = 0;
                    r.frame();
                }
            });
    }

    static std::function<double(MPVEngine&)> position() {
        // An unknown position reads as -1.
        return [](MPVEngine& e) { return e.timePosition().value_or(-1); };
    }

    // Runs one case per call and calls itself again from the last callback until the list is done.
    // Each jump is followed by its opposite, so the position comes back to about 1000 s after
    // every pair.
    void seek() {
        static const std::vector<SeekCase> cases{
            {"\u2192", {"Right"}, 10},
            {"\u2190", {"Left"}, -10},
            {"X", {"x"}, 10},
            {"Z", {"z"}, -10},
            {"Ctrl+\u2192", {"Right", true}, 30},
            {"Ctrl+\u2190", {"Left", true}, -30},
            {"Alt+\u2192", {"Right", false, true}, 120},
            {"Alt+\u2190", {"Left", false, true}, -120},
            {"Super+\u2192", {"Right", false, false, true}, 900},
            {"Super+\u2190", {"Left", false, false, true}, -900},
        };
        if (index >= cases.size()) {
            index = 0;
            frame();
            return;
        }
        const SeekCase c = cases[index];
        read<double>(position(), [c](Run& r, double t0) {
            r.press(c.key, [c, t0](Run& r, bool handled) {
                // The engine needs time to finish the seek before the second reading.
                r.after(0.6, [c, t0, handled](Run& r) {
                    r.read<double>(position(), [c, t0, handled](Run& r, double t1) {
                        // Both must hold: the player took the key, and the jump is within 1.5 s of
                        // the one wanted. For Ctrl+Right from 1000.0, a landing at 1029.2 passes
                        // and one at 1010.0 fails.
                        bool pass = handled && std::fabs(t1 - t0 - c.want) < 1.5;
                        if (!pass) ++r.fails;
                        r.lines.push_back(format("%s %s handled=%s t0=%.1f t1=%.1f delta=%.1f want=%+.0f",
                                                 pass ? "PASS" : "FAIL", c.label, handled ? "yes" : "no", t0, t1,
                                                 t1 - t0, c.want));
                        ++r.index;
                        r.seek();
                    });
                });
            });
        });
    }

    // Same pattern as seek(), stepping one frame forward and then one back.
    void frame() {
        static const std::vector<FrameCase> cases{{". frame forward", {"."}, 1}, {", frame back", {","}, -1}};
        if (index >= cases.size()) {
            index = 0;
            level();
            return;
        }
        const FrameCase c = cases[index];
        read<double>(position(), [c](Run& r, double t0) {
            r.press(c.key, [c, t0](Run& r, bool handled) {
                r.after(0.6, [c, t0, handled](Run& r) {
                    r.read<double>(position(), [c, t0, handled](Run& r, double t1) {
                        double d = t1 - t0;
                        if (r.framePeriod > 0) {
                            // The sign must be right and the size between half and one and a half
                            // frames. At 25 frames per second the period is 0.04 s, so a step of
                            // more than 0.02 s and less than 0.06 s passes.
                            bool pass = handled && c.direction * d > 0 &&
                                        std::fabs(std::fabs(d) - r.framePeriod) < 0.5 * r.framePeriod;
                            if (!pass) ++r.fails;
                            r.lines.push_back(format("%s %s handled=%s t0=%.3f t1=%.3f delta=%.3f frame=%.3f",
                                                     pass ? "PASS" : "FAIL", c.label, handled ? "yes" : "no", t0, t1,
                                                     d, r.framePeriod));
                        } else {
                            // With no frame rate the case counts as not measured, whether or not
                            // the key was handled.
                            r.lines.push_back(format("NOT MEASURED %s (no frame rate) delta=%.3f", c.label, d));
                            ++r.notMeasured;
                        }
                        ++r.index;
                        r.frame();
                    });
                });
            });
        });
    }

    // Runs the speed, volume, mute and pause cases, again one per call. No fixed wait is needed
    // here, because the second reading queues on the lane after the key's command.
    void level() {
        // Compares the signed change, so near(-0.25, 0.01) accepts 1.25 to 1.00 and refuses 1.00
        // to 1.25.
        auto near = [](double want, double within) {
            return [want, within](double before, double after) { return std::fabs(after - before - want) < within; };
        };
        Reading speed = [](MPVEngine& e) { return e.speed(); };
        Reading volume = [](MPVEngine& e) { return e.volume(); };
        Reading mute = [](MPVEngine& e) { return e.muted() ? 1.0 : 0.0; };
        Reading pause = [](MPVEngine& e) { return e.flagProperty("pause").value_or(false) ? 1.0 : 0.0; };
        static const std::vector<LevelCase> cases{
            {"Ctrl+\u2191 speed", {"Up", true}, nullptr, speed, near(0.25, 0.01)},
            {"Ctrl+\u2193 speed", {"Down", true}, nullptr, speed, near(-0.25, 0.01)},
            {"D speed", {"d"}, nullptr, speed, near(0.25, 0.01)},
            {"S speed", {"s"}, nullptr, speed, near(-0.25, 0.01)},
            {"\u2191 volume", {"Up"},
             [](QuickPlayerController& p) {
                 // Gives the volume keys a known start away from both ends: up should go from 50
                 // to 55, and the next case back to 50. Engine and model are set alike.
                 p.lane()->run([](MPVEngine& e) { e.setVolume(50); });
                 p.model().volume = 50;
             },
             volume, near(5, 0.5)},
            {"\u2193 volume", {"Down"}, nullptr, volume, near(-5, 0.5)},
            {"Backspace normal speed", {"Backspace"},
             [](QuickPlayerController& p) { p.lane()->run([](MPVEngine& e) { e.setSpeed(1.5); }); }, speed,
             [](double before, double after) {
                 // Also checks the start, so a setup that did not take effect fails instead of
                 // passing as a speed that was normal all along.
                 return std::fabs(before - 1.5) < 0.01 && std::fabs(after - 1.0) < 0.01;
             }},
            {"M mute", {"m"}, [](QuickPlayerController& p) { p.lane()->run([](MPVEngine& e) { e.setMuted(false); }); },
             mute, [](double before, double after) { return before == 0 && after == 1; }},
            {"M unmute", {"m"}, nullptr, mute, [](double before, double after) { return before == 1 && after == 0; }},
            {"Space play", {"Space"}, nullptr, pause, [](double before, double after) { return before != after; }},
            {"Return pause", {"Return"}, nullptr, pause, [](double before, double after) { return before != after; }},
        };
        if (index >= cases.size()) {
            finish();
            return;
        }
        // A reference is enough here: the list is static and never changes, so the case outlives
        // the callbacks that use it.
        const LevelCase& c = cases[index];
        if (c.setup) c.setup(*player);
        read<double>(c.read, [&c](Run& r, double before) {
            r.press(c.key, [&c, before](Run& r, bool handled) {
                // Behind the command the key queued on the lane.
                r.read<double>(c.read, [&c, before, handled](Run& r, double after) {
                    bool pass = handled && c.check(before, after);
                    if (!pass) ++r.fails;
                    r.lines.push_back(format("%s %s handled=%s before=%.2f after=%.2f", pass ? "PASS" : "FAIL", c.label,
                                             handled ? "yes" : "no", before, after));
                    ++r.index;
                    r.level();
                });
            });
        });
    }

    // These two checks need no engine reading, so they run at once. The speed then goes back to
    // normal before the playlist keys.
    void finish() {
        auto bindings = QuickPlayerKeys::bindings(player->shortcuts());
        // Looks F up in the player's own shortcuts, so a user who has moved full screen to another
        // key gets a failure here.
        auto f = QuickKeyMap::action(Chord("f", false, false, false, false), bindings);
        bool mapsFull = f && f->kind == QuickKeyMap::Action::Kind::fullscreen;
        if (!mapsFull) ++fails;
        lines.push_back(std::string(mapsFull ? "PASS" : "FAIL") +
                        " F maps to full screen; entering full screen NOT MEASURED (no full screen is taken on a "
                        "shared desktop) fullscreen=" +
                        (player->window().is_fullscreen() ? "1" : "0"));
        // Passes only if the player refuses the key. It goes to the handler directly in both
        // modes, so the desktop never sees a Ctrl+W.
        bool decoyTaken = player->handleKey(Chord("w", true, false, false, false));
        if (decoyTaken) ++fails;
        lines.push_back(std::string(decoyTaken ? "FAIL" : "PASS") + " Ctrl+W left to the menu (decoy)");
        lane().run([](MPVEngine& e) { e.setSpeed(1.0); });
        playlist();
    }

    // Makes sure there is a next entry, then presses the next-file key and hands the position it
    // reached to previous().
    void playlist() {
        struct Entries {
            std::int64_t count, position;
        };
        read<Entries>(
            [](MPVEngine& e) {
                auto pos = e.int64Property("playlist-pos").value_or(0);
                auto count = e.int64Property("playlist-count").value_or(1);
                // On the last entry the film itself is appended once more. A single film has
                // position 0 and count 1, so 0 >= 0 holds and the list grows to two entries.
                if (pos >= count - 1) {
                    if (auto path = e.stringProperty("path")) {
                        try {
                            e.command({"loadfile", *path, "append"});
                        } catch (const EngineError&) {
                        }
                    }
                }
                return Entries{e.int64Property("playlist-count").value_or(1), e.int64Property("playlist-pos").value_or(-1)};
            },
            [](Run& r, Entries entries) {
                // Without a second entry neither key can be judged; this counts as one failure and
                // goes straight to the report.
                if (entries.count < 2) {
                    ++r.fails;
                    r.lines.push_back("FAIL Shift+Ctrl+\u2192 / Shift+Ctrl+\u2190 could not build a two-entry list (count " +
                                      std::to_string(entries.count) + ")");
                    r.write();
                    return;
                }
                std::int64_t p0 = entries.position;
                r.press({"Right", true, false, false, true}, [p0](Run& r, bool handled) {
                    r.after(1.0, [p0, handled](Run& r) {
                        r.read<std::int64_t>(
                            [](MPVEngine& e) { return e.int64Property("playlist-pos").value_or(-1); },
                            [p0, handled](Run& r, std::int64_t p1) {
                                // Exactly one entry further, such as 0 -> 1. An unknown position
                                // reads as -1.
                                bool pass = handled && p1 == p0 + 1;
                                if (!pass) ++r.fails;
                                r.lines.push_back(std::string(pass ? "PASS" : "FAIL") + " Shift+Ctrl+\u2192 next file handled=" +
                                                  (handled ? "yes" : "no") + " pos " + std::to_string(p0) + " -> " +
                                                  std::to_string(p1));
                                r.previous(p1);
                            });
                    });
                });
            });
    }

    // Starts from the position the next-file key left, so it expects 1 -> 0 after 0 -> 1. Its last
    // callback writes the report.
    void previous(std::int64_t p1) {
        press({"Left", true, false, false, true}, [p1](Run& r, bool handled) {
            r.after(1.0, [p1, handled](Run& r) {
                r.read<std::int64_t>([](MPVEngine& e) { return e.int64Property("playlist-pos").value_or(-1); },
                                     [p1, handled](Run& r, std::int64_t p2) {
                                         bool pass = handled && p1 == p2 + 1;
                                         if (!pass) ++r.fails;
                                         r.lines.push_back(std::string(pass ? "PASS" : "FAIL") +
                                                           " Shift+Ctrl+\u2190 previous file handled=" +
                                                           (handled ? "yes" : "no") + " pos " + std::to_string(p1) +
                                                           " -> " + std::to_string(p2));
                                         r.write();
                                     });
            });
        });
    }

    // The end of every path through the cases. It writes all lines at once, so the report file
    // does not appear while the check is still running.
    void write() {
        // A failure outranks a gap: 1 failure with 10 not measured gives FAIL, 0 failures with 10
        // gives INCOMPLETE, and only 0 and 0 gives PASS.
        std::string verdict = fails > 0 ? "FAIL" : notMeasured == 0 ? "PASS" : "INCOMPLETE";
        lines.push_back("quick-keys: " + verdict + " (" + std::to_string(fails) + " failures, " +
                        std::to_string(notMeasured) +
                        " not measured; scope: the player's key handler; outside this check: " +
                        (dispatchMeasured ? "entering full screen" : "GTK key routing, entering full screen") + ")");
        lines.push_back("state=done");
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        AtomicFile::Options options;
        // Readable and writable by the owner only.
        options.mode = 0600;
        // A report that cannot be written is simply missing.
        AtomicFile::replace(out, text, options);
        // The connected handler holds the run, and the run holds the player whose window it is
        // connected to. Disconnecting breaks that circle so that the run can be freed.
        routed.disconnect();
        onRouted = nullptr;
    }
};

}  // namespace

// Returns at once, leaving the check to run in later callbacks. Without a player or an engine lane
// it does nothing and writes no report.
void run(std::shared_ptr<QuickPlayerController> player, std::filesystem::path out) {
    if (!player || !player->lane()) return;
    // The local pointer ends with this function; from then on the run lives only through the
    // callbacks that hold it.
    auto r = std::make_shared<Run>();
    r->player = std::move(player);
    r->out = std::move(out);
    r->begin(0);
}

}  // namespace orlen::QuickKeyVerify
