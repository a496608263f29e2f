#pragma once
// What the settings pane shows of the phone remote's log: the newest 40
// control-log lines, each stamped "h:mm:ss AM" in local time, and the movement
// summaries of the phone's trackpad (one line at most per second, counting the
// pointer and scroll commands since the last one). Main loop only.
//
// `connect` points the control protocol's log hook at a remote log and this
// list: each line is written to the file on the calling thread's turn and
// noted here on the main loop, the lines of a tenth of a second
// (`linesAfter`) together (never one post per line).
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Published.hpp"

namespace orlen {

class RemoteLog;

class RemoteActivity : public Observable {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using Monotonic = std::function<double()>;  // seconds
    static constexpr std::size_t keep = 40;
    // How long after a line the list takes it, with those that followed.
    static constexpr double linesAfter = 0.1;

    RemoteActivity(WallClock wall = &std::chrono::system_clock::now, Monotonic monotonic = {});

    // The newest lines, oldest first.
    Published<std::vector<std::string>> recent{this, {}};

    // Appends one stamped line, dropping the oldest past 40.
    void note(std::string_view line);
    // Appends lines in order, all stamped now, and tells observers once.
    void note(const std::vector<std::string>& lines);
    // One `pointer` or `scroll` command with its deltas; `log` gets the
    // summary line when one is due.
    void noteMovement(std::string_view kind, long long dx, long long dy,
                      const std::function<void(const std::string&)>& log);

    // "9:41:07 PM" for a local time.
    static std::string stamp(std::chrono::system_clock::time_point when);

    // Sets the control log's hook to `log` and this list; `disconnect` clears it.
    void connect(RemoteLog& log);
    static void disconnect();

private:
    WallClock wall_;
    Monotonic monotonic_;
    long long moveDeltas_ = 0, moveDX_ = 0, moveDY_ = 0;
    std::string moveKind_ = "pointer";
    double moveLoggedAt_ = -1e18;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Lines on their way to the main loop, from any thread.
    struct Pending {
        std::mutex lock;
        std::vector<std::string> lines;
        bool posted = false;
    };
    std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();

public:
    ~RemoteActivity() override { *alive_ = false; }
};

}  // namespace orlen
