#pragma once
// The Coming Soon screen drawn off screen for review: for each look asked, a
// new screen sized exactly W × H on the off-screen stage (dark or light
// through the palette and the toolkit's dark variant), left to settle; then
// each of the five layouts in turn (a plain assignment of the model's layout,
// which the run's forced layout keeps from being stored), two seconds, and
// its picture "layout-<id>-<look>.png". Then "done.txt" (one "wrote <path>"
// or "FAIL <path> did not render" per picture, and "done <unix> films=N
// shows=N"), written atomically, the same lines in the log, and the quit:
// with status 1 when a picture or "done.txt" was not written. Without
// ORLEN_VERIFY_COMINGSOON_LAYOUT it refuses, writes nothing and quits.
// Waits are main-loop timers. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainWindow/ComingSoonRenderRequest.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/MainQueue.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

class ChannelState;
class ComingSoonModel;
class Defaults;
class OffscreenStage;

class ComingSoonRender {
public:
    // What every line of "done.txt" is logged after, and the refusal of a run
    // that does not force its layout.
    static constexpr const char* logPrefix = "ORLEN_VERIFY_COMINGSOON_RENDER: ";
    static constexpr const char* refusal =
        "ORLEN_VERIFY_COMINGSOON_RENDER refused: set ORLEN_VERIFY_COMINGSOON_LAYOUT too, so the layout switches "
        "never reach this computer's real choice";
    class Host {
    public:
        virtual ~Host() = default;
        // Ends the application through its quit path with `status`.
        virtual void quit(int status) = 0;
    };

    struct Parts {
        ComingSoonModel& model;
        // A new Coming Soon screen over the run's channel state.
        std::function<Gtk::Widget*(ChannelState&, const Palette&)> screen;
        Defaults& defaults;  // the run's channel state reads it
        Host& host;
        std::function<void(const std::string&)> log;
    };

    ComingSoonRender(Parts parts, std::optional<ComingSoonRenderRequest> request);
    ~ComingSoonRender();
    ComingSoonRender(const ComingSoonRender&) = delete;
    ComingSoonRender& operator=(const ComingSoonRender&) = delete;

    // Refuses, or starts the run (once), and returns at once; nothing when
    // no render is asked.
    void startIfAsked();
    const std::vector<std::string>& lines() const { return lines_; }
    bool finished() const { return finished_; }
    int status() const { return status_; }

    static std::string path(const std::string& dir, const std::string& layout, const std::string& look) {
        return dir + "/layout-" + layout + "-" + look + ".png";
    }

private:
    void startLook();
    void nextLayout();
    void capture();
    void finish();
    void wait(double seconds, std::function<void()> then);

    Parts parts_;
    std::optional<ComingSoonRenderRequest> request_;
    std::unique_ptr<ChannelState> state_;
    std::unique_ptr<OffscreenStage> stage_;
    Gtk::Widget* screen_ = nullptr;
    std::size_t look_ = 0, layout_ = 0;
    std::vector<std::string> lines_;
    bool started_ = false, finished_ = false, failed_ = false;
    int status_ = 0;
    ScopedTimer timer_;
};

}  // namespace orlen
