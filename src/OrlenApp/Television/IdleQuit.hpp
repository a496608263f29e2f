#pragma once
// Quits the application once it has gone unused for the minutes chosen for
// where the computer is (home or away, by the default router's hardware
// address). Anything live keeps it open (the rules are IdleQuitPolicy's):
// library playback that moves, a channel video, another device streaming from
// here, the phone remote lately, television mode, the lid setting held, or
// recent input while a window of ours is active. Every start, change of place
// and quit goes to "idle.log" and, as "ORLEN_IDLE " lines, to standard error.
//
// Main loop only. The place is read from the kernel's tables (no program
// runs) at start and at most every 300 s after.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ChannelKeys/ClamshellPolicy.hpp"
#include "ChannelKeys/IdleQuitPolicy.hpp"
#include "Platform/Timeline.hpp"
#include "Television/GuardLog.hpp"
#include "Television/HomeNetwork.hpp"

namespace orlen {

class Defaults;
class SessionIdle;

// What idle quit reads of the application above it, and its quit.
class IdleQuitHost {
public:
    virtual ~IdleQuitHost() = default;
    // A window of ours is the active window.
    virtual bool frontmost() const = 0;
    // Seconds since our own windows last saw input: the reading used when the
    // session gives none.
    virtual std::optional<double> ownInputAgo() const = 0;
    struct Library {
        bool playing = false;  // the shell state says library playback runs
        bool hasItem = false;  // and names what plays
        bool hasEngine = false;  // the library player's engine is there
        std::optional<double> position;  // its playback position, when it reads
    };
    virtual Library library() const = 0;
    struct LiveWork {
        bool channelWatching = false;
        std::optional<double> remoteAgo;
    };
    virtual LiveWork liveWork() const = 0;
    // Seconds since another device last streamed from this computer.
    virtual std::optional<double> servingAgo() const = 0;
    virtual bool televisionActive() const = 0;
    // The application's ordinary quit path.
    virtual void quit() = 0;
};

class IdleQuit {
public:
    static constexpr double placeFreshFor = 300;

    struct Options {
        // A test instance: idle quit stands down unless given a limit.
        bool testInstance = false;
        std::filesystem::path logFolder = GuardLog::defaultFolder();
        std::filesystem::path procRoot = "/proc";
        // The session's input reading; none, or one not available, falls back
        // to the host's own windows.
        std::shared_ptr<SessionIdle> sessionIdle;
    };

    // Its checks run on `time`.
    IdleQuit(Defaults& defaults, IdleQuitHost& host, std::shared_ptr<Timeline> time, Options options);
    ~IdleQuit();
    IdleQuit(const IdleQuit&) = delete;
    IdleQuit& operator=(const IdleQuit&) = delete;

    // Closes after `seconds` unused instead of the minutes chosen, ticking a
    // quarter of it (1...60 s), and runs in a test instance too; before start().
    void limitSeconds(double seconds) { verifySeconds_ = seconds; }
    // Starts once; nothing in a test instance without its own limit.
    void start();
    bool started() const { return timer_.active() || running_; }
    // True in a test instance given no limit of its own.
    bool standsDown() const;
    // The application became active or stopped being so: counts as use.
    void activationChanged();

    // One tick (the timer runs it).
    void tick();
    IdleQuitPolicy::Signals signals();
    // The tick interval: 60 s, or a quarter of the verify limit held to 1...60.
    double interval() const;
    int minutes() const;
    IdleQuitPolicy::Place place() const { return place_; }
    std::optional<double> verifySeconds() const { return verifySeconds_; }
    bool quitAsked() const { return quitAsked_; }
    const std::filesystem::path& logFile() const { return log_.file(); }

private:
    void refreshPlace(bool force);
    bool libraryPlaying();
    void log(std::string_view message) const;
    void schedule();
    std::string placeWords() const;
    std::string minutesWords() const;

    Defaults& defaults_;
    IdleQuitHost& host_;
    std::shared_ptr<Timeline> time_;
    Options options_;
    GuardLog log_;
    HomeNetwork network_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ScopedTimer timer_;
    bool running_ = false;
    double lastUsed_;
    std::optional<double> verifySeconds_;
    IdleQuitPolicy::Place place_ = IdleQuitPolicy::Place::away;
    std::optional<double> placeReadAt_;
    std::optional<double> lastPosition_;
    bool quitAsked_ = false;
};

}  // namespace orlen
