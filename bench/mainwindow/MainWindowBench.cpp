// The main window's channel switch and its pill: from a click on a warm
// channel (the navigation state changing) to the page's next painted frame,
// beside a cold open of the same page (built, loaded and painted), and the
// frame rate of the pill's 0.28 s spring.
#include "support/BenchStats.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include "ChannelModel/ChannelState.hpp"
#include "MainWindow/ChannelScreen.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "MainWindow/MainWindowGui/LocalPages.hpp"
#include "MainWindow/SlideFade.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Clock_ = std::chrono::steady_clock;

namespace {

using orlen::bench::median;
using orlen::bench::elapsedMs;

// Runs the loop until a frame is painted after `ready()` holds; answers the
// milliseconds from `since` to the end of that frame.
double paintedWhen(Gtk::Window& window, Clock_::time_point since, const std::function<bool()>& ready) {
    // The frame clock belongs to a realized window, so the window must have been presented before
    // this is called.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    struct Wait {
        const std::function<bool()>* ready;
        // Only the first frame that meets the condition is timed; later ones find done set and
        // leave the time alone.
        bool done = false;
        Clock_::time_point at{};
    } wait{&ready};
    // The signal comes at the end of a frame, after its painting. The plus sign turns the lambda,
    // which captures nothing, into the plain function pointer the C interface takes; its state
    // travels through the last argument instead.
    gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                                     auto* w = static_cast<Wait*>(p);
                                     if (!w->done && (*w->ready)()) {
                                         w->done = true;
                                         w->at = Clock_::now();
                                     }
                                 }),
                                 &wait);
    // An idle window paints nothing and its clock stays silent, so a frame is asked for here.
    gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
    MainQueue::runUntil([&] { return wait.done; }, 30);
    // The handler points at a local variable and must be gone before this function returns.
    g_signal_handler_disconnect(clock, id);
    // If the wait ended without a matching frame, the answer is -1 and not a time.
    return wait.done ? elapsedMs(since, wait.at) : -1;
}

}  // namespace

int main() {
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    // With no display the run ends with status 0, so a machine without a screen does not count as
    // a failure.
    if (!gtk_init_check()) {
        std::printf("NOT MEASURED: no display\n");
        return 0;
    }
    // Needed because no Gtk::Application is made here, which would otherwise set up the gtkmm
    // wrappers.
    Gtk::init_gtkmm_internals();
    // Log lines are dropped, so writing them takes no part in the timings.
    Log::setSink([](std::string_view, void*) {}, nullptr);
    // The process id in the name keeps runs at the same time out of each other's directories.
    auto root = std::filesystem::temp_directory_path() / ("orlen-bench-mainwindow-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    // The results live outside the block below, so they can be printed after the window, the pages
    // and the state are gone.
    double floor = 0, warm = 0, cold = 0, fps = 0, worstGap = 0;
    int springFrames = 0;
    {
        test::LocalPages local(root, 2);
        ChannelState state({}, *local.defaults);
        WindowFacts facts;
        // A plain home: the channel screen is what is measured.
        struct PlainScreens : ChannelScreens {
            Made home(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
            Made comingSoon(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
            Made history(ChannelState&, const Palette&, WindowFacts&) override { return {}; }
        } screens;
        Gtk::Window window;
        window.set_default_size(1180, 760);
        auto* view = Gtk::make_managed<ChannelsView>(state, facts, *local.pages, screens, *local.objects,
                                                     Timeline::system());
        window.set_child(*view);
        window.present();
        MainQueue::runFor(0.5);
        const Channel& channel = local.channels[0];
        // True once the screen hosts this very channel's web view and that view is mapped. The
        // null checks come first, since on the home page or before the first open there may be no
        // screen or no view.
        auto pageShown = [&] {
            auto* screen = view->channelScreen();
            WebKitWebView* web = local.web(channel.id);
            return screen && web && screen->pageHost().page() == GTK_WIDGET(web) && gtk_widget_get_mapped(GTK_WIDGET(web));
        };
        // The address is checked as well, because a view that has not begun to load also says it
        // is not loading.
        auto pageLoaded = [&] {
            WebKitWebView* web = local.web(channel.id);
            return pageShown() && webkit_web_view_get_uri(web) && !webkit_web_view_is_loading(web);
        };

        std::vector<double> floors, warms, colds;
        // The condition holds from the start, so this is the bare wait for the next frame, the
        // floor under the other two figures.
        for (int i = 0; i < 10; ++i) floors.push_back(paintedWhen(window, Clock_::now(), [] { return true; }));
        // The first open builds and loads the page; later clicks find it warm.
        state.open(channel);
        paintedWhen(window, Clock_::now(), pageLoaded);
        for (int i = 0; i < 15; ++i) {
            // Going home and letting it settle happens before t0. The clock then starts just
            // before open(), so the work of the navigation change itself is counted.
            state.home();
            MainQueue::runFor(0.15);
            auto t0 = Clock_::now();
            state.open(channel);
            warms.push_back(paintedWhen(window, t0, pageShown));
        }
        for (int i = 0; i < 6; ++i) {
            state.home();
            MainQueue::runFor(0.1);
            local.pool->entries.erase(channel.id);  // cold: the pool forgets the page
            // The loop runs on before the clock starts, so work left over from dropping the page
            // is less likely to fall into the cold time.
            MainQueue::runFor(0.3);
            auto t0 = Clock_::now();
            state.open(channel);
            // A cold open has to wait for the load to finish, while a warm one above only has to
            // show the page.
            colds.push_back(paintedWhen(window, t0, pageLoaded));
        }
        floor = median(floors);
        warm = median(warms);
        cold = median(colds);

        // The pill in full screen: frames painted while its spring runs.
        window.fullscreen();
        MainQueue::runUntil([&] { return window.is_fullscreen(); }, 30);
        // The view reads these facts rather than the window, so the bench sets the flag itself
        // once the window is full screen.
        facts.fullscreen = true;
        MainQueue::runFor(0.5);
        ChannelScreen* screen = view->channelScreen();
        std::vector<double> rates;
        for (int i = 0; i < 10 && screen; ++i) {
            // Each round has its own list, and the handler writing to it is disconnected before
            // the list goes out of scope.
            std::vector<Clock_::time_point> frames;
            GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
            gulong id = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                                             static_cast<std::vector<Clock_::time_point>*>(p)->push_back(Clock_::now());
                                         }),
                                         &frames);
            // Even rounds bring the pill in and odd ones send it out, so each round after the
            // first reverses the one before and gives the spring a way to go.
            bool in = i % 2 == 0;
            screen->pillRow().setShown(in);
            MainQueue::runUntil([&] { return !screen->pillRow().animating(); }, 30);
            g_signal_handler_disconnect(clock, id);
            // A rate needs at least one interval between two frames; a round with fewer is left
            // out of the rates and the frame count.
            if (frames.size() < 2) continue;
            double span = elapsedMs(frames.front(), frames.back());
            // Intervals are counted, not frames: 18 frames over 283.3 ms are 17 intervals, which
            // gives 60 fps.
            rates.push_back((frames.size() - 1) / (span / 1000.0));
            springFrames += int(frames.size());
            for (size_t f = 1; f < frames.size(); ++f) worstGap = std::max(worstGap, elapsedMs(frames[f - 1], frames[f]));
        }
        fps = median(rates);
        // Turns the sum into the mean per round kept, cut to a whole number: 175 frames in 10
        // rounds give 17. The lower bound of 1 avoids dividing by zero when no round was kept.
        springFrames /= std::max<size_t>(1, rates.size());
        // The view is taken out while the state, facts, pages and screens it was built on still
        // exist.
        window.unset_child();
    }
    const char* renderer = std::getenv("GSK_RENDERER");
    std::printf("warm_channel_click_to_page_on_screen %.2f ms (limit one frame 16.7 ms; cold open of the same page "
                "%.1f ms; waiting for the next frame with nothing changed %.2f ms)\n",
                warm, cold, floor);
    std::printf("pill_spring_frame_rate %.1f fps (target 60 fps; renderer %s; %d frames per 0.28 s spring, longest "
                "gap %.1f ms)\n",
                fps, renderer ? renderer : "default", springFrames, worstGap);
    std::error_code ec;
    // This form reports an error through ec instead of throwing, so a failed cleanup does not
    // spoil a finished run.
    std::filesystem::remove_all(root, ec);
    return 0;
}
