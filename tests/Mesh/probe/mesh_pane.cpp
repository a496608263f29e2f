// mesh_pane: the computer of a test household that watches: a coordinator
// over real stores publishing into the shell state, the library pane and the
// library player's layer (libmpv) in one window on a display of its own, for
// the two-computer test in network namespaces.
//   mesh_pane NAME FOLDER PEER [SHOT]
// FOLDER holds "media" (its own shared folder, may be empty); support and
// preferences go beside it, the local-network answer stored. Waits until the
// sweep lists PEER's library, then prints
//   "sidebar <name caption,...>"       the family rows
//   "shelf Films <title,...>"          the Films shelf as shown
//   "clicked <title> <host:port>"      after a click on PEER's first film tile
//   "playing <title> from <peer>"      once libmpv is past 0.5 s of that film
//   "overlay <shown>"                  whether the video overlay covers the pane
// and "failed <what>" instead when a step never comes. With SHOT, the pane
// as listed is written there as a PNG. Ends after playing, or at SIGTERM.
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <pthread.h>
#include <string>

#include "Library/ItemTile.hpp"
#include "Library/LibraryWindow.hpp"
#include "MainWindow/LibraryPlayerViews.hpp"
#include "MediaShell/ShellState.hpp"
#include "Mesh/MeshCoordinator.hpp"
#include "Mesh/OrlenLocalNetwork.hpp"
#include "Mesh/WatchProgress.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "ProbeComputer.hpp"
#include "support/Waits.hpp"
#include "support/RecordedShellActions.hpp"

using namespace orlen;
using test::probe::joined;
using test::probe::say;
using test::probe::stopAsked;

namespace {

// The coordinator's publications written into the shell state, as the
// application's binding does.
struct StateShell : MeshShell {
    ShellState& state;
    explicit StateShell(ShellState& s) : state(s) {}
    void setMyPeerName(const std::string& name) override { state.myPeerName = name; }
    void setAttentionCount(int count) override { state.attentionCount = count; }
    void setSourceNote(const std::string&, const std::optional<std::string>&) override {}
    void applyMesh(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) override {
        state.applyMesh(std::move(reachable), std::move(unreachable));
    }
    void setWatchState(std::map<std::string, PlaybackProgress> watch) override { state.watchState = std::move(watch); }
    void setMarkHooks(ItemHook, ItemHook) override {}
};

// The widget as drawn, written as a PNG; what went wrong, or empty.
std::string shoot(Gtk::Widget& widget, const std::string& png) {
    GtkWidget* w = widget.gobj();
    const int width = gtk_widget_get_width(w), height = gtk_widget_get_height(w);
    if (width <= 0 || height <= 0) return "no size yet";
    GdkPaintable* paintable = gtk_widget_paintable_new(w);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    std::string failure = "nothing drawn";
    if (GskRenderNode* node = gtk_snapshot_free_to_node(snapshot)) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(w)), node, &bounds);
        failure = gdk_texture_save_to_png(texture, png.c_str()) ? "" : "cannot write " + png;
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return failure;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string name = argv[1];
    const std::filesystem::path folder = argv[2];
    const std::string peer = argv[3];
    test::probe::holdStop();
    if (!gtk_init_check()) {
        say("failed no display");
        return 1;
    }
    Gtk::init_gtkmm_internals();

    std::filesystem::create_directories(folder / "support");
    std::filesystem::create_directories(folder / "media");
    Defaults defaults("com.marivone.orlen", folder / "prefs", Defaults::Mode::File);
    OrlenLocalNetwork::allow(defaults);
    test::RecordedShellActions stateActions;
    ShellState state{stateActions};
    StateShell shell(state);
    test::NoNeighbours nothing;
    WatchProgress progress(shell, (folder / "support" / "progress.sqlite").string());
    test::MemoryRoots roots;
    auto setup = test::probe::computerSetup(name, folder, defaults, roots);
    MeshCoordinator mesh(shell, nothing.all(), nothing.notifications, setup);
    progress.connect();
    mesh.start();

    MPVHostRegistry hosts;
    NotificationCenter center;
    EngineReaper reaper;
    LibraryPlayerServices player{state, progress, [&] {
        auto services = MPVHostView::Services{hosts, defaults, center, reaper, {}, {}, {}, {}, Clock::system()};
        services.makeEngine = [](const MPVEngine::Options& options) {
            auto o = options;
            o.emplace_back("ao", "null");
            return MPVEngine::create(MPVEngine::VideoOutput::render, std::nullopt, MPVHostView::hardwareDecoder, o);
        };
        services.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
        return services;
    }};
    player.reduceMotion = [] { return true; };

    auto* window = new Gtk::Window();
    window->set_default_size(1200, 760);
    auto* layers = Gtk::make_managed<Gtk::Overlay>();
    auto* pane = Gtk::make_managed<LibraryWindow>(state, nullptr);
    auto* layer = Gtk::make_managed<LibraryPlayerLayer>(std::move(player));
    layers->set_child(*pane);
    layers->add_overlay(*layer);
    window->set_child(*layers);
    window->set_visible(true);

    int status = 1;
    auto end = [&](const std::string& failure) {
        if (!failure.empty()) say("failed " + failure);
        window->destroy();
        if (!MainQueue::runUntil([&] { return reaper.pending() == 0; }, 30)) {
            say("failed the players' engines were not let go within 30 s");
            status = 1;
        }
        delete window;
        return status;
    };
    auto listed = [&] {
        for (const auto& library : state.model.libraries())
            if (library.peer == peer && !library.entries.empty()) return true;
        return false;
    };
    if (!MainQueue::runUntil([&] { return listed() || stopAsked(); }, 90) || !listed()) return end("never listed " + peer);
    LibraryGrid& grid = pane->detail().grid();
    Shelf* films = nullptr;
    auto shelves = [&] {
        return grid.choice().kind == LibraryGrid::Kind::shelves && (films = grid.shelf(ShelfID::films)) &&
               films->get_mapped();
    };
    if (!MainQueue::runUntil(shelves, 30)) return end("no Films shelf");
    std::vector<std::string> captions;
    for (const auto& row : pane->sidebar().rows()) captions.push_back(row.caption.empty() ? row.text : row.text + " " + row.caption);
    say("sidebar " + joined(captions));
    std::vector<std::string> titles;
    for (const auto& e : films->entries()) titles.push_back(e.title());
    say("shelf Films " + joined(titles));

    unsigned at = 0;
    auto ofPeer = [&](unsigned i) {
        const UnifiedItem* item = films->entries()[i].filmItem();
        return item && item->peer == peer;
    };
    while (at < films->entries().size() && !ofPeer(at)) ++at;
    if (at == films->entries().size()) return end("no film of " + peer);
    if (!MainQueue::runUntil([&] { return films->tileAt(at) != nullptr; }, 30)) return end("no tile");
    // The tile laid out and drawn: two frames of the window after it is mapped.
    if (!MainQueue::runUntil([&] { return films->tileAt(at)->get_mapped(); }, 30) ||
        !test::waitFrames(GTK_WIDGET(window->gobj()), 2, test::waitCeiling))
        return end("the tile was never drawn");
    // The window keeps its last drawing only until something asks for the
    // next frame (the artwork fading in...): a picture is taken between two.
    std::string failure;
    if (argc > 4 && !MainQueue::runUntil([&] { return (failure = shoot(*window, argv[4])).empty(); }, 30))
        return end("no picture of the pane: " + failure);
    const UnifiedItem film = *films->entries()[at].filmItem();
    auto* tile = dynamic_cast<ItemTile*>(films->tileAt(at));
    if (!tile) return end("the tile is not a film's");
    g_signal_emit_by_name(tile->gobj(), "clicked");
    const auto& url = film.streamURL;
    const auto hostStart = url.find("://") + 3;
    say("clicked " + film.entry.title + " " + url.substr(hostStart, url.find('/', hostStart) - hostStart));

    MPVHostView& host = layer->overlay().host();
    auto past = [&] { return host.engine() && host.engine()->timePosition().value_or(0) > 0.5; };
    if (!MainQueue::runUntil([&] { return past() || stopAsked(); }, test::waitCeiling) || !past()) return end("never played");
    const auto& playing = state.nowPlaying.get();
    say("playing " + (playing ? playing->entry.title + " from " + playing->peer : std::string("nothing")));
    say(std::string("overlay ") + (layer->overlay().shown() ? "shown" : "hidden"));
    status = 0;
    return end("");
}
