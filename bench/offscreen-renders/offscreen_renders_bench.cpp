// The home grid's and the sidebar's off-screen renders with no settle wait,
// one look per round over the same channels, history and library as the
// sidebar's own benchmark uses, beside the render's fixed 1-s steps timed
// alone in the same run. Prints "<figure> <value> <unit>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelIcons.hpp"
#include "MediaShell/ShellState.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "WindowChecks/HomeRender.hpp"
#include "WindowChecks/SidebarRender.hpp"
#include "support/BenchStats.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// Ends a render's run by leaving the main loop's wait.
struct Ending {
    // Polled by timed while the main loop runs; quit does no more than set it, so a render can
    // call it from inside a callback.
    bool done = false;
    void quit() { done = true; }
};

// Both bases have a quit. The qualified call reaches the one that sets the flag; a bare quit()
// here would call this override again without end.
struct HomeEnding : HomeRender::Host, Ending {
    void quit() override { Ending::quit(); }
};

// The two factories are filled in by main, where the objects they capture live. Both must be set
// before a render asks for its rail or parts, because calling an empty std::function throws.
struct SidebarSources : SidebarRender::Host, Ending {
    std::function<std::unique_ptr<RailState>()> makeRail;
    std::function<OrlenRail::Parts(RailState&)> makeParts;
    std::unique_ptr<RailState> railState() override { return makeRail(); }
    OrlenRail::Parts parts(RailState& rail) override { return makeParts(rail); }
    void quit() override { Ending::quit(); }
};

// Runs the main loop until `ending` is told, and answers the time it took.
double timed(Ending& ending, const std::function<void()>& start) {
    // Cleared before start, not after it, so that one Ending serves many rounds and a quit made
    // during start itself is not lost.
    ending.done = false;
    const auto begin = Steady::now();
    start();
    MainQueue::runUntil([&] { return ending.done; }, 120);
    return bench::elapsedMs(begin, Steady::now());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_offscreen_renders <scratch folder> <rounds>\n");
        return 2;
    }
    const std::filesystem::path scratch = argv[1];
    // Text that is not a number reads as 0 and becomes 1, so the medians at the end have at least
    // one value.
    const int rounds = std::max(1, std::atoi(argv[2]));
    bench::ProgramDrawing drawing;
    // Unlike gtk_init, this check returns when there is no display, which leaves room for the
    // message and the exit status.
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_offscreen_renders: no display\n");
        return 1;
    }
    // GTK was started through its C interface, so gtkmm's own type wrappers have to be set up
    // separately before its widgets are used.
    Gtk::init_gtkmm_internals();
    Defaults prefs("bench", scratch, Defaults::Mode::Memory);
    ChannelPresence presence(prefs, {}, {{}, Clock::system()});
    ChannelState channels({}, prefs);
    NotificationCenter notifications;
    RailFocus focus;
    ShortcutStore shortcuts(prefs);
    ShowOnlyActions shellActions;
    ShellState shell{shellActions};
    RecentlyWatched::Setup setup;
    setup.file = scratch / "recent.json";
    setup.defaults = &prefs;
    RecentlyWatched recent(Clock::system(), setup);
    const auto visible = presence.visible();
    // The notes go round the visible channels, so the list must not be empty. With 8 channels,
    // note 9 goes to the channel at index 1.
    for (int i = 0; i < 20; ++i)
        recent.note(visible[std::size_t(i) % visible.size()], "Episode title " + std::to_string(i),
                    "https://example.test/watch/" + std::to_string(i));
    BrandSquares icons;
    SettingsRequest settings([] {});
    AccountMenuRecord menu;

    // The render's fixed steps alone: two 1-s waits, one after the other.
    std::vector<double> waits, homes, sidebars;
    Ending alone;
    // Declared outside the loop, so that both handles are still alive while timed waits for the
    // callbacks.
    MainQueue::Timer first, second;
    for (int r = 0; r < rounds; ++r)
        waits.push_back(timed(alone, [&] {
            first = MainQueue::afterCommon(HomeRender::stepWait, [&] {
                // The second wait is started from inside the first one's callback, so the two add
                // up to about 2000 ms instead of overlapping.
                second = MainQueue::afterCommon(HomeRender::stepWait, [&] { alone.quit(); });
            });
        }));

    HomeEnding homeEnding;
    for (int r = 0; r < rounds; ++r) {
        HomeRenderVerify request;
        request.dir = (scratch / ("home-" + std::to_string(r))).string();
        // Round 0 is dark, round 1 light, and so on, each in a folder of its own, so the median
        // mixes both looks once there are two rounds.
        request.looks = {r % 2 ? "light" : "dark"};
        request.settle = 0;
        request.width = 1280;
        request.height = 720;
        // Built before the clock starts: the figure covers startIfAsked up to quit, not the
        // construction.
        HomeRender render(HomeRender::Parts{presence, focus, shortcuts, prefs, {}, homeEnding}, request);
        homes.push_back(timed(homeEnding, [&] { render.startIfAsked(); }));
        // A good home render leaves exactly three lines, the first beginning with "wrote ". Any
        // other result ends the program before a figure is printed, so a failed render cannot pass
        // as a fast one.
        if (render.lines().size() != 3 || render.lines()[0].rfind("wrote ", 0) != 0) {
            std::fprintf(stderr, "bench_offscreen_renders: the home render said %s\n",
                         render.lines().empty() ? "nothing" : render.lines()[0].c_str());
            return 1;
        }
    }

    SidebarSources sources;
    // Each call makes a new RailState over the shared preferences and focus, and the render takes
    // ownership of it.
    sources.makeRail = [&] { return std::make_unique<RailState>(prefs, notifications, RailState::Overrides{}, focus,
                                                                 Timeline::system()); };
    sources.makeParts = [&](RailState& rail) {
        // Uses the rail it is handed, not one of its own, so the sidebar's parts and the render
        // work on the same state.
        OrlenRail::Parts parts{shell, channels, rail, presence, icons, recent, focus, shortcuts, prefs, settings};
        parts.addFolder = [] {};
        return parts;
    };
    for (int r = 0; r < rounds; ++r) {
        SidebarRenderVerify request;
        request.dir = (scratch / ("sidebar-" + std::to_string(r))).string();
        request.looks = {r % 2 ? "light" : "dark"};
        request.settle = 0;
        SidebarRender render(sources, menu, request);
        sidebars.push_back(timed(sources, [&] { render.startIfAsked(); }));
        // The sidebar's render leaves five lines where the home's leaves three; the rest of the
        // test is the same.
        if (render.lines().size() != 5 || render.lines()[0].rfind("wrote ", 0) != 0) {
            std::fprintf(stderr, "bench_offscreen_renders: the sidebar render said %s\n",
                         render.lines().empty() ? "nothing" : render.lines()[0].c_str());
            return 1;
        }
    }

    const double wait = bench::median(waits);
    std::printf("home_look_ms %.1f ms\n", bench::median(homes));
    // The home limit allows 500 ms on top of the waits measured in this run: waits of 2003 ms give
    // a limit of 2503 ms. The sidebar's limit below is a flat 500 ms with no waits added.
    std::printf("limit_home_look_ms %.1f ms\n", wait + 500);
    std::printf("sidebar_look_ms %.1f ms\n", bench::median(sidebars));
    std::printf("limit_sidebar_look_ms %.1f ms\n", 500.0);
    std::printf("fixed_wait_ms %.1f ms\n", wait);
    return 0;
}
