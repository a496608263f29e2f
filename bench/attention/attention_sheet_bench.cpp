// bench_attention_sheet <folder> <rounds>: the "Needs your eye" sheet over a
// real library file of 700 unnamed videos (it lists the first 500), its
// coordinator's naming engine talking to a small TMDB on loopback.
//
//   - the sheet made, loaded and drawn to the end of its first painted frame,
//     beside a Gtk::ListView of 500 labels made and painted in the same window;
//   - the largest pause of the main loop (1 ms probe) from a candidate's pick
//     to the repainted sheet after the pick is filed and the list read again.
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Library/AttentionView.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"
#include "support/FramePaints.hpp"
#include "support/LoopGaps.hpp"
#include "support/MemoryRoots.hpp"
#include "support/QuietMesh.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool settle(bench::Painted& painted, int frames) {
    int target = painted.count + frames;
    return MainQueue::runUntil([&] { return painted.count >= target; }, 10);
}

// A plain list of 500 labels, as the toolkit's own list view draws it.
Gtk::Widget* plainList(const std::vector<std::string>& titles) {
    auto strings = Gtk::StringList::create(std::vector<Glib::ustring>(titles.begin(), titles.end()));
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_margin(13);
        item->set_child(*label);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto text = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child()); label && text)
            label->set_text(text->get_string());
    });
    auto* view = Gtk::make_managed<Gtk::ListView>(Gtk::NoSelection::create(strings), factory);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_child(*view);
    scroller->set_vexpand(true);
    return scroller;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::filesystem::path work = argv[1];
    const int rounds = std::max(3, std::stoi(argv[2]));
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench_attention_sheet: no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();

    // 700 videos nobody could name: the sheet lists the first 500.
    const auto support = work / "support";
    std::filesystem::create_directories(support);
    std::vector<std::string> titles;
    {
        auto store = LibraryStore::open(support / "library.sqlite");
        if (!store) {
            std::fprintf(stderr, "bench_attention_sheet: %s\n", store.error().shown().c_str());
            return 1;
        }
        std::vector<MediaItem> items;
        for (int i = 0; i < 700; ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "/gone/Blade Runner %03d.mkv", i);
            items.push_back(MediaItem{name, MediaKind::video, 100, 1'700'000'000});
            if (i < 500) titles.push_back(name + 6);
        }
        if (!(*store)->upsertAll(items)) return 1;
    }

    // The film service answers only once the start's own run is over, so the
    // 700 stay unnamed until the picks below.
    test::FakeCatalogue catalogue{json::parse(R"({"films": [
        {"id": 78, "title": "Blade Runner", "year": "1982", "votes": 900}]})")
                                      .value()};
    bool filmService = false;
    ProviderCooldown cooldown;
    Defaults defaults("com.marivone.orlen.bench", work / "prefs", Defaults::Mode::Memory);
    test::QuietShell shell;
    test::NoNeighbours none;
    test::MemoryRoots roots{Roots{{(work / "media").string()}}};
    MeshCoordinator::Setup setup;
    setup.defaults = &defaults;
    setup.testInstance = true;  // a bench run keeps its port to itself
    setup.support = support;
    std::filesystem::create_directories(work / "media");
    setup.roots = &roots;
    setup.computerName = [] { return std::string("Bench"); };
    setup.makeTMDB = [&]() -> std::unique_ptr<TMDB> {
        return filmService ? test::tmdbOf(catalogue, cooldown) : nullptr;
    };
    setup.makeBrainz = test::closedMusicBrainz;
    MeshCoordinator mesh(shell, none.all(), none.notifications, setup);
    mesh.start();
    if (!MainQueue::runUntil([&] { return mesh.enrichmentRuns() >= 1 && mesh.store(); }, 120)) {
        std::fprintf(stderr, "bench_attention_sheet: the start's naming run never ended\n");
        return 1;
    }
    filmService = true;

    Gtk::Window window;
    window.set_default_size(AttentionView::width, AttentionView::height);
    window.set_visible(true);
    bench::Painted painted;
    bench::watchPaints(GTK_WIDGET(window.gobj()), painted);
    if (!settle(painted, 2)) return 1;

    // Made, loaded and drawn: the sheet, then the plain list, alternately.
    std::vector<double> sheet, list;
    for (int round = 0; round < rounds; ++round) {
        {
            int before = painted.count;
            auto start = Steady::now();
            auto* view = Gtk::make_managed<AttentionView>(mesh);
            window.set_child(*view);
            MainQueue::runUntil([&] { return painted.count > before && view->get_mapped(); }, 10);
            if (view->rows().size() != 500) {
                std::fprintf(stderr, "bench_attention_sheet: the sheet listed %zu rows\n", view->rows().size());
                return 1;
            }
            sheet.push_back(ms(painted.at - start));
            window.unset_child();
            settle(painted, 2);
        }
        {
            int before = painted.count;
            auto start = Steady::now();
            auto* view = plainList(titles);
            window.set_child(*view);
            MainQueue::runUntil([&] { return painted.count > before && view->get_mapped(); }, 10);
            list.push_back(ms(painted.at - start));
            window.unset_child();
            settle(painted, 2);
        }
    }

    // Picks: a row's candidates are looked up, then one is picked; the pause
    // is the main loop's largest from the pick until the sheet, read again
    // without that row, is painted.
    auto* view = Gtk::make_managed<AttentionView>(mesh);
    window.set_child(*view);
    // The rows past the first screen are made while the main loop is idle:
    // with the probe running, to the last of them made and painted.
    double building = 0;
    {
        bench::LoopGaps gaps;
        auto start = Steady::now();
        if (!MainQueue::runUntil([&] { return view->get_mapped() && view->rows().size() == 500 && view->complete(); },
                                 60))
            return 1;
        settle(painted, 2);
        building = ms(painted.at - start);
        std::printf("attention_sheet_500_all_rows_made_ms %.1f ms\n", building);
        std::printf("attention_sheet_500_all_rows_main_loop_largest_gap %.1f ms\n", gaps.largestMs());
    }
    std::vector<double> pauses;
    double pickSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string path = view->rows().front().path;
        view->setDraft(path, "Blade Runner");
        view->find(path);
        if (!MainQueue::runUntil([&] { return view->working().empty(); }, 30) || view->candidates().empty()) {
            std::fprintf(stderr, "bench_attention_sheet: no candidates for %s\n", path.c_str());
            return 1;
        }
        const auto candidate = view->candidates().front();
        settle(painted, 2);
        bench::LoopGaps gaps;
        gaps.reset();
        const auto picked = Steady::now();
        view->pick(candidate, path);
        bool filed = MainQueue::runUntil([&] { return view->working().empty() && view->saved().contains(path); }, 30);
        settle(painted, 2);
        if (!filed) {
            std::fprintf(stderr, "bench_attention_sheet: the pick of %s was not filed\n", path.c_str());
            return 1;
        }
        pauses.push_back(gaps.largestMs());
        pickSeconds += std::chrono::duration<double>(Steady::now() - picked).count();
    }

    // The same probe on the idle main loop, as long as one pick took: what the
    // machine's own load adds to any pause.
    std::vector<double> idle;
    for (int round = 0; round < rounds; ++round) {
        bench::LoopGaps gaps;
        MainQueue::runFor(pickSeconds / rounds);
        idle.push_back(gaps.largestMs());
    }

    std::printf("attention_sheet_500_build_paint_median %.1f ms\n", bench::median(sheet));
    std::printf("listview_500_labels_build_paint_median %.1f ms\n", bench::median(list));
    std::printf("attention_pick_main_loop_largest_gap_max %.1f ms\n", *std::max_element(pauses.begin(), pauses.end()));
    std::printf("attention_pick_main_loop_largest_gap_median %.1f ms\n", bench::median(pauses));
    std::printf("idle_main_loop_largest_gap_max %.1f ms\n", *std::max_element(idle.begin(), idle.end()));
    std::printf("idle_main_loop_largest_gap_median %.1f ms\n", bench::median(idle));
    return 0;
}
