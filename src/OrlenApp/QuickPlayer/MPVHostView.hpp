#pragma once
// The library player: the main window plays household, Dropbox and local
// library items in place through one host view that owns an mpv engine and
// draws its picture with the Quick Player's GL session and area. Unlike a
// Quick Player window the engine is driven from the main loop: a 0.25 s pump
// takes at most one engine event per tick and acts only on the end of a file;
// the engine is made once per host view and reused for every item (a stop and
// a load per switch); pause commands go out only on a change. The engine and
// the picture's GL session are made when the view is first attached (a play
// attaches it), not with the view: a window that never plays makes neither.
//
// `PlayerSurface` is what the views above hand the host: the item, play or
// pause, where a new item starts and where progress goes. `update` applies
// it; the item last handed to the engine is remembered by its entry id, so a
// new `startAt` alone never reloads.
//
// Shader compilation: a software OpenGL renderer spends hundreds of
// milliseconds compiling the shaders of the first picture, on the thread that
// owns the GL context, the main loop's. So a host view that shows pictures
// warms up once its engine is made: shortly after, while nothing is given to
// it, the engine opens a generated black 720p clip (8-bit 4:2:0, BT.709, as
// films are) and the session draws its first frame into the hidden target
// (the rehearsal); then the clip is stopped. The compile lands there, while
// the application is idle, instead of on the click. An item given meanwhile
// cancels the warm-up.
//
// Making the engine keeps off the main loop: libmpv and FFmpeg load, the
// engine is created, its options set and initialised on a thread of the
// reaper's (EngineOrder) while the picture's GL context is made on its own;
// only the render context, which needs the GL context current, is made on
// the main loop once both are there. A play given meanwhile waits for them
// (a stop, or another play, given before replaces it), and so do the
// commands given meanwhile (seeks, the pause, volume and speed steps).
//
// Each file's video decoder gets the threads its pictures need
// (QuickPlayerEngine::decoderThreads), chosen at the engine's stop before
// the decoder is made, on the engine's own thread (MPVEngine::chooseAtPreload):
// the pump's quarter-second turns never hold a file there.
//
// Teardown frees the render context on the main loop with the session's GL
// context current, and destroys the engine on a thread of the reaper's: a
// stream that stalls (mpv's network time-out) never holds the window.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtkmm/box.h>
#include <sigc++/signal.h>

#include "MediaEngine/MPVEngine.hpp"
#include "MediaServe/PeerLibrary.hpp"
#include "OrlenApp/QuickPlayer/EngineOrder.hpp"
#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

class Defaults;
class MPVHostView;
class NotificationCenter;
class QuickGLArea;

// Progress of the item being played: the item, its position and its duration
// in seconds.
using PlayerProgress = std::function<void(const UnifiedItem& item, double position, double duration)>;

struct PlayerSurface {
    std::optional<UnifiedItem> item;  // none stops playback
    bool isPlaying = false;
    double startAt = 0;               // where a newly given item starts
    PlayerProgress onProgress;
};

// Which host view the rest of the application reaches the library player
// through: the one that attached last, until it ends a live engine. One per
// application (its views all show on the application's display), handed to
// every host view.
class MPVHostRegistry {
public:
    MPVHostView* current() const { return current_; }
    // The current host view with its engine made (one being made is waited
    // for); when none has attached yet (nothing has played), the host view
    // made last attaches now, as a play would, so what needs the engine
    // itself with nothing played (the sound devices it lists) finds one.
    // None without any host view.
    MPVHostView* attached();
    // Every host view without an engine starts making one (each warming up
    // once made); the current one stays current.
    void attachEvery();
    // Whether a host view found the display without OpenGL: it is not asked
    // again by attached() and attachEvery(), which then make nothing.
    bool openGLMissing() const { return openGLMissing_; }

private:
    friend class MPVHostView;
    MPVHostView* current_ = nullptr;
    std::vector<MPVHostView*> views_;  // the living host views, oldest first
    bool openGLMissing_ = false;
};

// Destroys engines off the main loop. Each release runs on a thread of its
// own; the reaper joins the finished ones as it goes and, when it is dropped,
// leaves any that still wait on a stalled stream to end by themselves.
class EngineReaper {
public:
    EngineReaper() = default;
    ~EngineReaper();
    EngineReaper(const EngineReaper&) = delete;
    EngineReaper& operator=(const EngineReaper&) = delete;

    void release(std::shared_ptr<MPVEngine> engine);
    // Makes an engine with `make` on a thread of its own; `answered` runs
    // there once the order is answered.
    std::shared_ptr<EngineOrder> order(EngineOrder::Make make, std::function<void()> answered);
    // Waits until no engine is being made: the process must not end while
    // libmpv is being loaded and initialised on another thread (the reaper
    // waits so too when it goes).
    void settle();
    // Engines handed over and not yet destroyed, and engines being made.
    int pending() const;

private:
    void joinFinished();
    struct Job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        bool making = false;
    };
    mutable std::mutex lock_;
    std::vector<Job> jobs_;
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
};

class MPVHostView : public Gtk::Box {
public:
    static constexpr double pumpInterval = 0.25;
    static constexpr double reportEvery = 4;
    static constexpr const char* hardwareDecoder = "auto-safe";
    // The engine's options: pictures in BT.709, the sound outputs all engines try,
    // and none of libmpv's built-in scripts (each a thread of its own; the
    // view draws no on-screen controls and plays no web page addresses
    // through youtube-dl).
    static MPVEngine::Options engineOptions();
    static constexpr const char* endedNotification = "orlen.playback.ended";
    // The warm-up's clip, made by libavfilter inside the engine.
    static constexpr const char* warmUpSource =
        "av://lavfi:color=c=black:s=1280x720:r=30:d=5,format=yuv420p,"
        "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709";
    // Seconds after the engine is made before the warm-up starts, and the
    // most it may take.
    static constexpr double warmUpDelay = 0.5;
    static constexpr double warmUpLimit = 10;
    static constexpr double restartWatchInterval = 0.01;

    struct Services {
        MPVHostRegistry& registry;
        Defaults& defaults;
        NotificationCenter& center;
        EngineReaper& reaper;
        // Every engine starts muted (a test instance).
        bool muted = false;
        // A GL session for the picture made with these options (the view's
        // own handlers), or none when there is no OpenGL; empty: one on the
        // default display.
        std::function<std::shared_ptr<QuickGLSession>(QuickGLSession::Options)> makeSession{};
        // The engine with these options; empty: libmpv's render output with
        // the hardware decoder above. May throw.
        std::function<std::shared_ptr<MPVEngine>(const MPVEngine::Options&)> makeEngine{};
        // Where the "ORLEN_PLAYER: " lines go; empty: the log.
        std::function<void(const std::string&)> log{};
        // Required: the warm-up's and the reports' time, and the picture's.
        std::shared_ptr<Clock> clock;
        // A player for sound alone: the engine decodes no picture.
        bool videoOff = false;
        // Seconds the shown picture may take to draw an announced frame
        // before the session's backstop draws it hidden.
        double onScreenGrace = QuickGLSession::standardGrace;
    };

    explicit MPVHostView(Services services);
    ~MPVHostView() override;

    // Makes the picture's surface and the engine when there are none and
    // (re)starts the pump; an engine being made is waited for.
    void attach();
    // As attach without waiting: the engine is made off the main loop and
    // the rest of the attach follows on the main loop once it is there.
    void attachSoon();
    // Whether the engine or the picture's context is being made.
    bool making() const { return order_ != nullptr || sessionComing_; }
    // Loads a stream (rebuilding engine and picture when the session gave
    // up), once the engine is made.
    void play(const std::string& url, double startAt);
    // Stops the pump, reports, pauses and lets the engine go.
    void endEngine();

    // Commands on the engine (the pause follows the surface's flag). On a
    // made engine they act at once; while it is being made they are kept
    // until it is there. A seek then moves where the waiting play starts
    // (seeks add up, one to a place replaces those before it; a stop or
    // another item drops them); with no play waiting there is nothing to
    // seek. False: nothing took the seek (the engine refused it).
    bool seekTo(double seconds);
    bool seekBy(double seconds);
    // A level set from its current value (the volume in 0-100, the speed a
    // factor). Kept while the engine is being made, the steps run in order
    // once it is there; one given `outright` (not read from the current
    // value) replaces the steps of its level before it.
    enum class Level { volume, speed };
    void changeLevel(Level level, std::function<double(double current)> to, bool outright = false);
    void applyStoredAudioDevice();
    // Applies the surface's fields.
    void update(const PlayerSurface& surface);
    // The view leaves the window for good: the engine ends.
    void dismantle() { endEngine(); }

    // One tick of the pump.
    void pumpOnce();

    // Whether an end of the engine's file means the item played to its end:
    // the end of the file, or (on a machine whose sound output cannot be
    // opened) the sound output's error once the picture had come within
    // `endSlack` seconds of the duration; a file that never played is no end.
    static constexpr double endSlack = 1.5;
    static bool playedToItsEnd(const Event& end, std::optional<double> lastPosition, std::optional<double> duration);

    MPVEngine* engine() const { return engine_.get(); }
    // The current item's position and duration in seconds as the engine last
    // told them (none before it did, or without an item); the duration stays
    // known after the item ended.
    std::optional<double> position() const;
    std::optional<double> duration() const;
    // After every tick of the pump (controls around the picture follow it).
    sigc::signal<void()>& signalPumped() { return pumped_; }
    // The current item played to its end, after "orlen.playback.ended" went
    // out; its entry id.
    sigc::signal<void(const std::string&)>& signalEnded() { return ended_; }
    const std::optional<UnifiedItem>& currentItem() const { return currentItem_; }
    bool firstFrameOnScreen() const { return firstFrameOnScreen_; }
    // Whether the engine made last is past its warm-up (drawn, cancelled or
    // failed), and how long the drawn one took from its load.
    bool warmUpSettled() const { return engine_ && !warmUp_.active() && !warmingUp_; }
    std::optional<double> warmUpSeconds() const { return warmUpSeconds_; }
    bool pumping() const { return pump_.active(); }
    const std::optional<bool>& pausedInEngine() const { return pausedInEngine_; }
    // Pause commands sent to the engine since it was made.
    int pauseCommands() const { return pauseCommands_; }
    // Item loads handed to the engine.
    int loads() const { return loads_; }
    // The picture's area and session, from the first attach on (none
    // without OpenGL).
    QuickGLArea* area() const { return area_; }
    const std::shared_ptr<QuickGLSession>& session() const { return session_; }

private:
    // `seconds` from here when `relative`, else to that place.
    bool seek(double seconds, bool relative);
    void makeSurface();
    void installSession(std::shared_ptr<QuickGLSession> session);
    // Orders the engine (and the surface when there is none).
    void startMaking();
    // Once both the engine and the surface are there: the render context,
    // the pump and the play waiting for them (the sound device and the mute
    // went in with the engine's options).
    void finishMaking();
    // The end of an attach: the sound device, the mute and the pump.
    void settleAttach();
    void noOpenGL();
    void setLevel(Level level, const std::function<double(double)>& to);
    void load(const std::string& url, double startAt);
    void startWarmUp();
    // Ends the warm-up; `drawn`: its frame was drawn.
    void endWarmUp(bool drawn);
    void report();
    // The event pump runs while something is loaded or warming up.
    void startPump();
    bool pumpNeeded() const;
    // Takes the engine's queued events without waiting on it: the observed
    // position and duration, and whether the file ended at its end (true).
    bool readEvents();
    void log(const std::string& line) const;

    Services services_;
    std::shared_ptr<QuickGLSession> session_;
    bool surfaceMade_ = false;  // a surface was asked for (the first attach)
    bool sessionClosed_ = false;
    QuickGLArea* area_ = nullptr;
    std::shared_ptr<MPVEngine> engine_;
    std::shared_ptr<EngineOrder> order_;  // the engine being made
    bool sessionComing_ = false;          // its context being made
    std::function<void()> sessionNow_;    // waits for it and hands it over
    struct QueuedPlay {
        std::string url;
        double startAt;
    };
    std::optional<QueuedPlay> queuedPlay_;  // waiting for the engine
    struct LevelStep {
        Level level;
        std::function<double(double)> to;
    };
    std::vector<LevelStep> queuedLevels_;  // waiting for the engine, in order
    std::optional<bool> wantPaused_;        // as the surface last asked
    ScopedTimer pump_;
    ScopedTimer warmUp_;  // its start, then its limit
    bool warmingUp_ = false;
    ScopedTimer restartWatch_;  // the first item after a warm-up starting
    bool restarted_ = false;
    double warmUpStarted_ = 0;
    std::optional<double> warmUpSeconds_;
    bool firstFrameOnScreen_ = false;
    std::optional<bool> pausedInEngine_;
    PlayerProgress onProgress_;
    std::optional<UnifiedItem> currentItem_;
    std::optional<std::string> loaded_;
    std::optional<double> knownDuration_;  // of the current item, read by the pump
    std::optional<double> position_, duration_;  // as the engine last reported them
    std::optional<double> lastPosition_;  // the current item's last known position
    bool endedAtEOF_ = false;
    double lastReport_ = -1e300;
    int pauseCommands_ = 0;
    int loads_ = 0;
    sigc::signal<void()> pumped_;
    sigc::signal<void(const std::string&)> ended_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
