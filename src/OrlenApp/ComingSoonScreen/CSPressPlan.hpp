#pragma once
// The press self-test of the Coming Soon screen: it clicks the screen's own
// controls where the press table recorded them, with the real pointer, one
// after another, and after each click checks that the model, the watch ledger
// or the channel state moved as a person's click would move them. Each check
// writes one verdict line to the model's trace ("PASS ", "FAIL " or
// "NOT MEASURED " and the text); the run ends with "press-plan done pass=P
// fail=F not-measured=N" and sets no exit status (a harness reads "fail=0").
//
// CSPress::run starts it once per process; without the Up Next fixture data
// it writes one refusal line and runs nothing. The run is one main-loop task:
// the first wait, then the 34 steps, each followed by the pause. A press waits
// for its control's frame (a look every quarter second, twelve at most), then
// clicks its centre in the target window: the sheet over the home window
// unless the press is meant for the window under it. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "Platform/MainTask.hpp"

namespace Gtk {
class Window;
}

namespace orlen {

class MacLedger;
class UpNextLedgerStore;

class CSPressPlan final : public CSPress::Plan {
public:
    static constexpr const char* refusal =
        "NOT MEASURED press plan refused: it needs ORLEN_VERIFY_UPNEXT=1 (fixture data)";

    struct Timing {
        double start = 9;      // before the first step
        double between = 1.8;  // after each step
        double look = 0.25;    // between looks for a frame
        int looks = 12;
    };
    // Clicks a point of the screen as a person's pointer would.
    class Clicker {
    public:
        struct Point {
            double x = 0, y = 0;
        };
        virtual ~Clicker() = default;
        // Why no click can be made on this display; none when one can.
        virtual std::optional<std::string> unavailable() = 0;
        // Where `window`'s own top left corner (GTK's frame origin) is on the screen.
        virtual std::optional<Point> origin(Gtk::Window& window) = 0;
        // A left click at a screen point; false when it could not be sent.
        virtual bool click(Point screen) = 0;
    };
    // The application's windows, in its own order.
    class Windows {
    public:
        virtual ~Windows() = default;
        virtual std::vector<Gtk::Window*> list() = 0;
    };
    enum class Pressed { delivered, missed, covered };
    struct Counts {
        int pass = 0, fail = 0, notMeasured = 0;
    };
    struct Parts {
        ComingSoonModel& model;
        CSPress& table;
        UpNextLedgerStore& upNext;
        MacLedger& ledger;
        Windows& windows;
        Clicker& clicker;
        // ORLEN_VERIFY_UPNEXT is exactly "1".
        bool fixtures = false;
        Timing timing{};
    };

    explicit CSPressPlan(Parts parts);
    // A run still going ends here: its pending wait never fires and its
    // task is freed where it stands.
    ~CSPressPlan() override;
    CSPressPlan(const CSPressPlan&) = delete;
    CSPressPlan& operator=(const CSPressPlan&) = delete;

    // Writes the refusal, or starts the run's task.
    void start(ChannelState& state) override;

    // Waits for the frame of `id`, then pressNow().
    MainTask<Pressed> press(std::string id, bool underSheet);
    // Clicks the centre of the frame recorded under `id` in the target window,
    // writing "press <id> at x,y", or the reason it did not. `covered` (no
    // click, no line) when the press is meant for the window under a sheet and
    // the sheet holds the point.
    Pressed pressNow(const std::string& id, bool underSheet);

    // The first visible window that is no sheet (has no parent), is wider than
    // 700 and has content; none otherwise.
    static Gtk::Window* homeWindow(const std::vector<Gtk::Window*>& windows);
    // The visible window set over `home` as its sheet; none.
    static Gtk::Window* sheetOver(Gtk::Window& home);

    const Counts& counts() const { return counts_; }
    bool finished() const { return finished_; }

private:
    // Waits on the main loop's timer, which the plan cancels when it ends.
    struct Pause {
        CSPressPlan* plan;
        double seconds;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) const {
            plan->wait_ = MainQueue::after(seconds, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    Pause pause(double seconds) { return Pause{this, seconds}; }
    MainTask<Unit> run(ChannelState& state);
    void check(bool ok, const std::string& text);
    void notMeasured(const std::string& text);
    bool queued(const ComingSoonFeed::FilmItem& film) const;
    std::optional<ComingSoonFeed::EpisodeItem> firstEpisode() const;
    std::string detailText() const;

    Parts parts_;
    Counts counts_;
    bool finished_ = false;
    MainQueue::Timer wait_;
    // The run, kept by the plan so that it ends with it.
    std::optional<MainTask<Unit>> task_;
};

}  // namespace orlen
