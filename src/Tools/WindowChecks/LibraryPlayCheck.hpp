#pragma once
// The library playback check: 9 s after the dispatch it starts the first
// film of the library in the main window's player, watches the main loop
// with a 10 ms heartbeat, reads the engine at 5 s and 11 s (the 5 s step
// also asks the engine for a picture of its own frame) and writes the report
// ("ORLEN_VERIFY_PLAY_OUT", else "orlen-verify-play.txt" in the frame's
// folder), sending every step to the log as "ORLEN_VERIFY_PLAY: " lines (the
// heartbeat also logs when the film's first frame reached the screen).
//
// The engine's picture is written by mpv into a private 0700 folder and then
// renamed into place with mode 0600, so a link planted at the shared path is
// replaced and never followed. Playback is not stopped. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaServe/PeerLibrary.hpp"
#include "Platform/MainQueue.hpp"

namespace Gtk {
class Window;
}

namespace orlen {

class MPVEngine;
class MPVHostRegistry;
class VerificationHooks;

class LibraryPlayCheck {
public:
    static constexpr const char* tag = "ORLEN_VERIFY_PLAY: ";
    static constexpr const char* reportTopic = "verify-play";
    static constexpr const char* frameTopic = "mpv-frame";
    static constexpr double tick = 0.01;
    static constexpr double gapWorthALine = 0.05;
    static constexpr double firstStep = 5;
    static constexpr double lastStep = 11;

    // The main loop's pulse: the longest gap between ticks and a line for each
    // gap over 50 ms. Times are monotonic seconds.
    struct Heartbeat {
        double start = 0;
        double last = 0;
        double worst = 0;
        std::vector<std::string> gaps;
        explicit Heartbeat(double now) : start(now), last(now) {}
        void beat(double now);
    };
    // "123ms ending t+2.50s".
    static std::string gapLine(double gap, double sinceStart);
    // The position moved more than a second between the two readings; a
    // missing first reading never advances.
    static bool advancing(std::optional<double> atFirst, std::optional<double> atLast);
    // The first film among `items`, none when there is none.
    static std::optional<UnifiedItem> firstVideo(const std::vector<UnifiedItem>& items);

    // What the last step reads.
    struct Window {
        std::string className;
        bool visible = false;
        std::string title;
    };
    struct Reading {
        bool engine = false;
        std::optional<double> atFirst, atLast;
        std::optional<std::string> hwdec, video;
        bool firstFrameOnScreen = false;
        double worst = 0;
        std::vector<std::string> gaps;
        std::vector<Window> windows;
    };
    // Windows titled as mpv titles its own ("<film> - mpv").
    static int strayWindows(const std::vector<Window>& windows);
    static std::string report(const Reading& reading);
    // The line logged at the first heartbeat that finds the film's first
    // frame on screen, without the tag: "first frame on screen t+0.42s".
    static std::string firstFrameLine(double sinceStart);
    // One measurement's log line, without the tag.
    static std::string stepLine(int t, const MPVEngine* engine, std::optional<double> position);

    struct Parts {
        VerificationHooks& frame;
        MPVHostRegistry& hosts;
        // The library's composed list and the player's start.
        std::function<std::vector<UnifiedItem>()> items;
        std::function<void(const UnifiedItem& item, bool fromStart)> play;
        // The application's windows, in its order.
        std::function<std::vector<Gtk::Window*>()> windows;
        // Each logged line (the log when empty).
        std::function<void(const std::string&)> log;
    };
    explicit LibraryPlayCheck(Parts parts);
    ~LibraryPlayCheck();

    void run();
    // Where the report goes.
    std::string reportPath() const;
    // Asks `engine` for its frame at `path` through a private folder; true
    // when the picture is in place.
    static bool frameTo(MPVEngine& engine, const std::string& path);

private:
    struct Run;
    void beat(std::shared_ptr<Run> run);
    void measure(std::shared_ptr<Run> run, int t);
    void noteFirstFrame(Run& run, double now);
    void log(const std::string& line) const;
    Parts p_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
