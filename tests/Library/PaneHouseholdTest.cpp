// The library pane over a real library server on 127.0.0.1 serving clips made
// by ffmpeg (two films, three episodes of one show, two tracks): its listing
// fetched over HTTP, shown as shelves, and a film started by a click.
#include <gtest/gtest.h>

#include <algorithm>

#include "Library/ItemTile.hpp"
#include "Library/LibraryWindow.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshClient.hpp"
#include "MediaServe/MeshNode.hpp"
#include "PaneFixture.hpp"
#include "support/TestEnv.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"

// Each clip takes one path: ffmpeg writes it, the store records it, a MeshNode serves it,
// MeshClient fetches it back as part of Den's listing, and a ShellState hands it to the pane. The
// whole route runs in one process, so node, store, state and window are locals of a single test.
// The node works on a reference to the store, so the teardown at the end runs in a fixed order.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

TEST(PaneHousehold, ServedLibraryShowsAsShelvesAndAClickPlaysAFilm) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    auto folder = test::freshFolder("pane-household");
    auto media = folder / "media";
    fs::create_directories(media);
    // One second at 5 frames a second is five tiny frames, which keeps each encode short.
    const std::vector<std::string> video{"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5", "-pix_fmt",
                                         "yuv420p"};
    const std::vector<std::string> audio{"-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
    // `input` points at one of the two argument lists above, so these must stay alive for as long
    // as the array is used. The S01E01 style names matter: the shelf check below expects those
    // three files to become one show.
    struct Clip {
        std::string name;
        const std::vector<std::string>* input;
        MediaKind kind;
    } clips[] = {
        {"Harbour Lights.mp4", &video, MediaKind::video},
        {"Evening Tide.mp4", &video, MediaKind::video},
        {"Quay Street S01E01.mp4", &video, MediaKind::video},
        {"Quay Street S01E02.mp4", &video, MediaKind::video},
        {"Quay Street S01E03.mp4", &video, MediaKind::video},
        {"Bell Tone.flac", &audio, MediaKind::audio},
        {"Low Hum.flac", &audio, MediaKind::audio},
    };
    auto opened = LibraryStore::open(folder / "library.sqlite");
    ASSERT_TRUE(opened);
    auto store = std::move(*opened);
    for (auto& clip : clips) {
        std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        // The input options go in before the output path, because ffmpeg applies options to the
        // file that follows them.
        argv.insert(argv.end(), clip.input->begin(), clip.input->end());
        argv.push_back((media / clip.name).string());
        auto made = test::run(argv, {}, 120);
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_TRUE(store->upsert(MediaItem{(media / clip.name).string(), clip.kind,
                                            static_cast<std::int64_t>(fs::file_size(media / clip.name)), 0}));
    }
    auto clock = std::make_shared<ManualClock>();
    MeshNode node(*store, "Den", folder / "art", std::make_shared<MeshRoutes>(),
                  std::make_shared<MeshStreamClock>(clock));
    // The folder the clips lie in is named before the server starts, so the first request already
    // finds it set.
    node.servedRoots = {media.string()};
    // Port 0 leaves the choice of a free port to the system, so the real number has to be read
    // back from `port()` for the address.
    ASSERT_TRUE(node.start(0, true, false));
    ASSERT_NE(node.port(), 0);
    auto den = MeshClient::fetchLibrary("http://127.0.0.1:" + std::to_string(node.port()), "Den", 4);
    ASSERT_TRUE(den) << den.error().text();

    test::RecordedShellActions shellActions;

    ShellState shell{shellActions};
    shell.model.setCloudPeerNames({"Dropbox"});
    shell.myPeerName = std::string("Den");
    shell.applyMesh({*den}, {});
    LibraryWindow pane(shell, nullptr);
    Gtk::Window window;
    window.set_default_size(1200, 800);
    window.set_child(pane);
    window.set_visible(true);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 3));

    LibraryGrid& grid = pane.detail().grid();
    ASSERT_EQ(grid.choice().kind, LibraryGrid::Kind::shelves);
    Shelf* films = grid.shelf(ShelfID::films);
    Shelf* music = grid.shelf(ShelfID::music);
    ASSERT_TRUE(films && music);
    std::vector<std::string> titles;
    // Five videos give three entries, as the three Quay Street episodes share one. The titles are
    // sorted so that the shelf's own order plays no part in the check.
    for (const auto& e : films->entries()) titles.push_back(e.title());
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Evening Tide", "Harbour Lights", "Quay Street"}));
    EXPECT_EQ(music->entries().size(), 2u);
    // Row 3 is Den, after the Everyone header, All libraries and the Family header. Its caption
    // counts items, 5 videos and 2 tracks, not the shelves' 3 and 2 entries.
    EXPECT_EQ(pane.sidebar().rows()[3].caption, "7 items");

    // A click on a film's tile starts it, and the bar comes.
    unsigned at = 0;
    while (at < films->entries().size() && !films->entries()[at].filmItem()) ++at;
    ASSERT_TRUE(MainQueue::runUntil([&] { return films->tileAt(at) != nullptr; }, test::waitCeiling));
    auto* tile = dynamic_cast<ItemTile*>(films->tileAt(at));
    ASSERT_NE(tile, nullptr);
    // The signal runs its handlers before it returns, so the state can be read on the next line
    // without a wait.
    g_signal_emit_by_name(tile->gobj(), "clicked");
    ASSERT_TRUE(shell.nowPlaying.get());
    EXPECT_EQ(shell.nowPlaying.get()->entry.title, films->entries()[at].title());
    EXPECT_TRUE(shell.isPlaying.get());
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 3));
    EXPECT_TRUE(pane.detail().barShown());
    test::render(window, test::shots() / "pane-household.png");

    // The pane is a local of the test and not owned by the window, so it is taken out before
    // either is destroyed.
    window.unset_child();
    // The node goes quiet before the store it refers to is released, and the folder with the
    // database goes last.
    node.stop();
    store.reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orlen
