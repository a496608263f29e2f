// The Up Next row over the real store: first frame of 100 cards and 20 offers
// beside 120 labels, and the posters kept for 120 cards. Prints
// "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "UpNext/UpNextFixture.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/HttpClient.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "Settings/SettingsRequest.hpp"
#include "Watching/UpNextCard.hpp"
#include "Watching/UpNextRow.hpp"
#include "support/FakeService.hpp"
#include "support/PatternPNG.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Times widgets in one mapped window by the paints of its frame clock. A handler on that clock
// keeps a count and a time in one shared record, and the waits run the main loop until the count
// moves. Row and labels take turns within a round, so a change in the machine's load falls on both
// medians alike. The poster part comes last, with an artwork loader of its own whose cache is read
// once the fetching has settled.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Seven values give the fourth smallest, an even count the upper of the middle two. The list
    // must not be empty, which the floor of one round ensures.
    return v[v.size() / 2];
}

// The store's fixture outside a test run.
struct Store : upnexttest::UpNextFixture {
    // GoogleTest leaves TestBody pure virtual, so an empty body lets main build the fixture as a
    // plain object.
    void TestBody() override {}
    using UpNextFixture::defaults;
    using UpNextFixture::makeStore;
    using UpNextFixture::time;
};

struct Painted {
    int count = 0;
    SteadyClock::time_point at;
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The row and its peer drawn as the program draws its windows (on a
    // software OpenGL, the toolkit's cairo renderer).
    bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_upnext_row: no display\n");
        return 2;
    }
    Gtk::init_gtkmm_internals();
    Store fixture;
    test::FakeService images;
    MediaMetadataSettings::tmdbImageBase.write(fixture.defaults, images.origin());
    auto store = fixture.makeStore();
    FakeAppearance appearance;
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), Clock::system()};
    SettingsRequest settings{[] {}};
    ChannelState state{std::nullopt, fixture.defaults};
    HttpClient http;

    Gtk::Window window;
    window.set_default_size(1280, 600);
    window.present();
    MainQueue::runUntil([&] { return window.get_mapped(); }, 10);
    Painted painted;
    // The widget has no frame clock until it is realized, so this follows the wait for mapping.
    // The lambda captures nothing, as a C callback requires, and reaches the record through the
    // data pointer.
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = SteadyClock::now();
                     }),
                     &painted);
    // The widget is built inside the timed stretch. The end is the time noted by the paint
    // handler, so the delay before the wait notices the frame is left out.
    auto firstFrame = [&](auto make) {
        const int before = painted.count;
        const auto start = SteadyClock::now();
        window.set_child(*make());
        MainQueue::runUntil([&] { return painted.count > before; }, 30);
        const double ms = std::chrono::duration<double, std::milli>(painted.at - start).count();
        // Dropping the managed child destroys it, and the short run lets the emptied window settle
        // before the next count is read.
        window.unset_child();
        MainQueue::runFor(0.05);
        return ms;
    };

    auto shows = [&](int count, bool posters) {
        std::vector<FollowedShow> out;
        for (int i = 0; i < count; ++i) {
            FollowedShow s;
            s.tmdbID = i + 1;
            s.name = "Bench show " + std::to_string(i + 1);
            s.channelID = i % 2 ? "netflix" : "hulu";
            s.addedAt = i;
            if (posters) s.posterPath = "/p" + std::to_string(i) + ".png";
            out.push_back(s);
        }
        return out;
    };
    std::vector<FollowOffer> offers;
    for (int i = 0; i < 20; ++i)
        offers.push_back(FollowOffer{"netflix", "Offer " + std::to_string(i), "offer " + std::to_string(i), "", 3});

    std::vector<double> rowMs, labelMs;
    for (int r = 0; r < rounds; ++r) {
        // A fresh loader each round shares no pictures with the last; firstFrame removes the row
        // before this one goes.
        ArtworkLoader artwork(http);
        store->shows = shows(100, false);
        store->offers = offers;
        rowMs.push_back(firstFrame([&]() -> Gtk::Widget* {
            return Gtk::make_managed<UpNextRow>(
                UpNextRow::Services{state, *store, settings, SettingsContext{appearance, fixture.defaults, popups},
                                    fixture.defaults, "en_US", [&] { return fixture.time->wall(); }, "", artwork},
                Palette::light());
        }));
        labelMs.push_back(firstFrame([&]() -> Gtk::Widget* {
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
            for (int i = 0; i < 120; ++i) box->append(*Gtk::make_managed<Gtk::Label>("Bench show " + std::to_string(i)));
            return box;
        }));
    }
    std::printf("first_frame_ms %.1f ms\n", median(rowMs));
    std::printf("labels_120_first_frame_ms %.1f ms\n", median(labelMs));

    // Posters: 120 cards, each its own address of the same picture.
    for (int i = 0; i < 120; ++i)
        images.route("/t/p/w342/p" + std::to_string(i) + ".png",
                     test::FakeReply{200, {{"Content-Type", "image/png"}}, test::patternPNG(342, 513 + i)});
    ArtworkLoader artwork(http);
    store->shows = shows(120, true);
    // With no offers, the 120 shows alone make up the cards.
    store->offers = std::vector<FollowOffer>{};
    auto* row = Gtk::make_managed<UpNextRow>(
        UpNextRow::Services{state, *store, settings, SettingsContext{appearance, fixture.defaults, popups},
                            fixture.defaults, "en_US", [&] { return fixture.time->wall(); }, "", artwork},
        Palette::light());
    window.set_child(*row);
    // Nothing pending is also true before the first request, and 120 requests may arrive while the
    // last pictures are still in work, so both are asked.
    MainQueue::runUntil([&] { return images.count() >= 120 && artwork.pending() == 0; }, 120);
    MainQueue::runUntil([&] { return artwork.pending() == 0; }, 60);
    std::printf("posters_mb %.2f MB\n", double(artwork.cachedBytes()) / (1024.0 * 1024.0));
    std::printf("posters_kept %zu pictures\n", artwork.cachedCount());
    // The row goes first, since the loader and store it was given are destroyed when main returns.
    window.unset_child();
    return 0;
}
