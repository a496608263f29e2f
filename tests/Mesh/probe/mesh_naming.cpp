// mesh_naming: the computer of a test household whose naming engine talks to
// a small TMDB of the test's own (on loopback in its network namespace), with
// the "Needs your eye" sheet open on a display, for the two-computer test.
//   mesh_naming NAME FOLDER SECONDS [GO]
// FOLDER holds "media" (the shared folder); support and preferences go beside
// it, the local-network answer stored. Once serving with its first naming run
// over, it opens the sheet and prints
//   "sheet rows <file,file>"              what the sheet lists
//   "sheet line <sentence>"               after "Qzxv" and Return
//   "sheet candidates <title,title>"      after "Blade" and Return
// (with GO, a file's path, it waits for that file before picking: the test
// makes it once the other computer lists the clip under its old title)
//   "sheet picked <rows left> <count>"    once the first candidate is filed
// then keeps serving until SECONDS pass or SIGTERM ("stopped").
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <string>

#include "Library/AttentionView.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Mesh/OrlenLocalNetwork.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeCatalogue.hpp"
#include "support/QuietMesh.hpp"
#include "support/PatternPNG.hpp"
#include "ProbeComputer.hpp"

using namespace orlen;
using test::probe::joined;
using test::probe::say;
using test::probe::stopAsked;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string name = argv[1];
    const std::filesystem::path folder = argv[2];
    const double seconds = std::stod(argv[3]);
    test::probe::holdStop();
    if (!gtk_init_check()) {
        say("no display");
        return 1;
    }
    Gtk::init_gtkmm_internals();

    test::FakeCatalogue catalogue{json::parse(R"({"films": [
        {"id": 78, "title": "Blade Runner", "year": "1982", "votes": 900, "poster": "/runner.png"}]})")
                                      .value()};
    catalogue.fake.route("/t/p/w500/runner.png", test::FakeReply{200, {{"Content-Type", "image/png"}}, test::patternPNG()});
    ProviderCooldown cooldown;

    std::filesystem::create_directories(folder / "support");
    Defaults defaults("com.marivone.orlen", folder / "prefs", Defaults::Mode::File);
    OrlenLocalNetwork::allow(defaults);
    test::QuietShell shell;
    test::NoNeighbours nothing;
    test::MemoryRoots roots;
    auto setup = test::probe::computerSetup(name, folder, defaults, roots);
    setup.makeTMDB = [&] { return test::tmdbOf(catalogue, cooldown); };
    MeshCoordinator mesh(shell, nothing.all(), nothing.notifications, setup);
    mesh.start();
    if (!MainQueue::runUntil(
            [&] {
                return mesh.enrichmentRuns() >= 1 &&
                       std::holds_alternative<MeshCoordinator::Status::Serving>(mesh.status->value);
            },
            60)) {
        say("never served: " + mesh.status->text());
        return 1;
    }

    Gtk::Window window;
    window.set_default_size(AttentionView::width, AttentionView::height);
    auto* sheet = Gtk::make_managed<AttentionView>(mesh);
    window.set_child(*sheet);
    window.set_visible(true);
    if (!MainQueue::runUntil([&] { return sheet->get_mapped() && sheet->complete(); }, 30)) {
        say("the sheet never showed");
        return 1;
    }
    std::vector<std::string> files;
    for (const auto& row : sheet->rows()) files.push_back(row.filename);
    say("sheet rows " + joined(files));
    if (sheet->rows().empty()) return 1;
    const std::string path = sheet->rows().front().path;
    auto search = [&](const std::string& text) {
        Gtk::Entry* entry = sheet->entry(path);
        if (!entry) return false;
        entry->set_text(text);
        g_signal_emit_by_name(entry->gobj(), "activate");  // Return
        return MainQueue::runUntil([&] { return sheet->working().empty(); }, 30);
    };
    if (!search("Qzxv")) return 1;
    say("sheet line " + sheet->look(path)->line.value_or(""));
    if (!search("Blade")) return 1;
    std::vector<std::string> titles;
    for (const auto& c : sheet->candidates()) titles.push_back(c.title);
    say("sheet candidates " + joined(titles));
    if (argc > 4 && !MainQueue::runUntil([&] { return std::filesystem::exists(argv[4]); }, 60)) {
        say("the go-ahead never came");
        return 1;
    }
    auto buttons = sheet->candidateButtons(path);
    if (buttons.empty()) return 1;
    g_signal_emit_by_name(buttons.front()->gobj(), "clicked");
    if (!MainQueue::runUntil([&] { return sheet->working().empty() && sheet->saved().contains(path); }, 30)) {
        say("the pick was not filed");
        return 1;
    }
    say("sheet picked " + std::to_string(sheet->rows().size()) + " \"" + sheet->countText() + "\"");

    double waited = 0;
    while (waited < seconds && !stopAsked()) {
        MainQueue::runFor(0.1);
        waited += 0.1;
    }
    window.unset_child();
    say("stopped");
    return 0;
}
