// The press plan's whole fixture run with its own waits, and each click's
// time to the trace line the model writes for it (clicks that write none are
// not counted).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ComingSoonScreen/CSDetailPresenter.hpp"
#include "ComingSoonScreen/CSPressPlan.hpp"
#include "ComingSoonScreen/CSXTestClicker.hpp"
#include "ComingSoonScreen/ComingSoonScreen.hpp"
#include "ComingSoonScreen/ComingSoonViewFixture.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The fixture is a test class whose TestBody is pure virtual, so an empty one is needed to make an
// object of it here. The using lines make public the members that main reaches from outside.
struct Views : ComingSoonViewFixture {
    void TestBody() override {}
    using ComingSoonViewFixture::allLayouts;
    using ComingSoonViewFixture::channels;
    using ComingSoonViewFixture::ledger;
    using ComingSoonViewFixture::m;
    using ComingSoonViewFixture::press;
    using ComingSoonViewFixture::services;
    using ComingSoonViewFixture::store;
    using ComingSoonViewFixture::views;
};

// The real XTEST pointer, each click's time kept until the trace moves on.
class TimedClicker final : public CSPressPlan::Clicker {
public:
    explicit TimedClicker(ComingSoonModel& model) : model_(model) {}
    // Milliseconds, one entry for each click after which the trace's last line changed.
    std::vector<double> latencies;
    std::optional<std::string> unavailable() override { return real_.unavailable(); }
    std::optional<Point> origin(Gtk::Window& w) override { return real_.origin(w); }
    // Reads the last line and the clock before pressing, so a line written during the press still
    // counts as new and the press itself is in the time. A failed press returns at once and starts
    // no watch.
    bool click(Point p) override {
        const std::string before = model_.lastLine();
        const auto at = SteadyClock::now();
        if (!real_.click(p)) return false;
        // Polled every millisecond on the main loop until the next click or
        // 1.5 s: not every click moves the trace (Done, a tick, the filter).
        poll_.cancel();
        // The callback's result says whether to go on: false ends the polling once a latency is
        // kept. Each time is therefore rounded up to the next poll, about 1 ms, or more when the
        // loop is busy.
        poll_ = MainQueue::every(0.001, [this, before, at] {
            const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - at).count();
            if (model_.lastLine() != before) {
                latencies.push_back(ms);
                return false;
            }
            return ms < 1500;
        });
        return true;
    }

private:
    ComingSoonModel& model_;
    CSXTestClicker real_;
    // A member because the polling outlasts click(); with one timer for all clicks, only the
    // latest is watched.
    MainQueue::Timer poll_;
};

// Takes a copy to sort. The index is 95% of the size rounded down: 34 values give 32, the 33rd
// smallest, and 20 give 19, the largest. The list must not be empty, as size() - 1 would wrap
// round; main checks that first.
double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

}  // namespace

int main() {
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_comingsoon_press: no display\n");
        return 2;
    }
    // GTK was started through its C call and there is no Gtk::Application, so gtkmm's own tables
    // are set up by hand before the first gtkmm widget.
    Gtk::init_gtkmm_internals();
    Views fixture;
    fixture.views(true, true);
    CSDetailPresenter sheets(*fixture.m);
    auto views = Views::allLayouts();
    // Holds sheets by reference; sheets is declared before the window whose page uses this
    // callback, so it is destroyed after it.
    views.detail = [&sheets](const ComingSoonModel::Detail& d, const CSContext& c, Gtk::Widget& over) {
        sheets.present(d, c, over);
    };
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(1920, 1080);
    window.set_child(*Gtk::make_managed<ComingSoonScreen>(*fixture.services, fixture.channels, Palette::dark(), views));
    window.present();
    window.fullscreen();
    // The plan presses with the real pointer, so the window must be on screen at its full height
    // before it starts; the extra second lets the loop run on after that.
    MainQueue::runUntil([&] { return window.get_mapped() && window.get_height() == 1080; }, 20);
    MainQueue::runFor(1);

    TimedClicker clicker(*fixture.m);
    // The plan and the floor below use the same timing, which keeps their two figures comparable.
    const CSPressPlan::Timing timing{};
    // The program's one window, as the application lists it.
    struct OneWindow final : CSPressPlan::Windows {
        Gtk::Window* window;
        explicit OneWindow(Gtk::Window* w) : window(w) {}
        std::vector<Gtk::Window*> list() override { return {window}; }
    } windows(&window);
    CSPressPlan plan(CSPressPlan::Parts{*fixture.m, *fixture.press, *fixture.store, *fixture.ledger, windows, clicker,
                                        true, timing});
    const auto began = SteadyClock::now();
    plan.start(fixture.channels);
    // True if the plan ended within 300 s. The wait also turns the main loop that the click
    // polling runs on.
    const bool done = MainQueue::runUntil([&] { return plan.finished(); }, 300);
    const double seconds = std::chrono::duration<double>(SteadyClock::now() - began).count();
    // The floor: the same waits with nothing pressed, timed on the same loop.
    const auto floorBegan = SteadyClock::now();
    int waits = 0;
    MainQueue::Timer t;
    // Each call starts the next wait and the 35th stops the chain, so the floor is one start wait
    // plus 34 between waits. It is a std::function because the lambda has to name itself.
    std::function<void()> next = [&] {
        if (++waits > 34) return;
        t = MainQueue::after(timing.between, next);
    };
    t = MainQueue::after(timing.start, next);
    MainQueue::runUntil([&] { return waits > 34; }, 300);
    const double floor = std::chrono::duration<double>(SteadyClock::now() - floorBegan).count();

    if (!done)
        std::printf("press_plan_s NOT MEASURED the run did not end within 300 s\n");
    else
        std::printf("press_plan_s %.1f s\n", seconds);
    std::printf("press_plan_floor_s %.1f s\n", floor);
    // Goes to the error stream, so standard output holds the figures alone; failed presses do not
    // change the exit status.
    std::fprintf(stderr, "pass=%d fail=%d not-measured=%d\n", plan.counts().pass, plan.counts().fail,
                 plan.counts().notMeasured);
    if (clicker.latencies.empty())
        std::printf("press_latency_ms NOT MEASURED no click moved the trace\n");
    else
        std::printf("press_latency_ms %.1f ms\n", p95(clicker.latencies));
    std::printf("press_latency_clicks %zu clicks\n", clicker.latencies.size());
    // Takes the page down while the fixture and the sheets it works with still exist.
    window.unset_child();
    return 0;
}
