// The household read end to end: a real library server on 127.0.0.1 serving
// clips made by ffmpeg, its listing fetched over libcurl, unified, ranged, and
// summarised by the library pane's model.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshClient.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaShell/LibraryViewModel.hpp"
#include "MediaShell/MeshComposition.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

TEST(Household, ClipsOfARealServerAreListedRangedAndSummarised) {
    auto folder = test::freshFolder("household");
    auto media = folder / "media";
    fs::create_directories(media);
    // The input holds the ffmpeg arguments that generate the clip, so the test needs no media
    // files of its own.
    struct Clip {
        std::string name;
        std::vector<std::string> input;
        MediaKind kind;
    } clips[] = {
        {"Harbour Lights.mp4", {"-f", "lavfi", "-i", "testsrc=duration=2:size=160x90:rate=10", "-pix_fmt", "yuv420p"},
         MediaKind::video},
        {"Evening Tide.mkv", {"-f", "lavfi", "-i", "testsrc2=duration=1:size=64x48:rate=5"}, MediaKind::video},
        {"Bell Tone.flac", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}, MediaKind::audio},
    };
    auto opened = LibraryStore::open(folder / "library.sqlite");
    ASSERT_TRUE(opened);
    // The store is moved out of the result so that the test owns it directly and can release it
    // before the folder is deleted.
    auto store = std::move(*opened);
    for (auto& clip : clips) {
        std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
        // The order matters to ffmpeg: options such as -pix_fmt apply to the file named after
        // them, so the output path goes last. Names with spaces need no quoting, as each is one
        // element of the vector.
        argv.insert(argv.end(), clip.input.begin(), clip.input.end());
        argv.push_back((media / clip.name).string());
        auto made = test::run(argv, {}, 120);
        ASSERT_EQ(made.status, 0) << made.err;
        // The size is read from the finished file, so the row can be written only after ffmpeg has
        // succeeded.
        ASSERT_TRUE(store->upsert(MediaItem{(media / clip.name).string(), clip.kind,
                                            static_cast<std::int64_t>(fs::file_size(media / clip.name)), 0}));
    }
    auto clock = std::make_shared<ManualClock>();
    MeshNode node(*store, "Den", folder / "art", std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(clock));
    // Set before the start, since rows outside the served roots are left out of the listing.
    node.servedRoots = {media.string()};
    // Port 0 lets the system choose a free one, so the address must be built from node.port()
    // afterwards. The server keeps to loopback and is not advertised.
    ASSERT_TRUE(node.start(0, true, false));
    ASSERT_NE(node.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(node.port());

    auto den = MeshClient::fetchLibrary(base, "Den", 4);
    ASSERT_TRUE(den) << den.error().text();
    ASSERT_EQ(den->entries.size(), 3u);
    auto items = MeshClient::unified({*den});
    std::vector<std::string> titles;
    for (auto& i : items) titles.push_back(i.entry.title);
    // The rows were stored without titles; these come from the file names, less their extensions.
    // The sorted order also makes items[2] the Harbour Lights clip used below.
    EXPECT_EQ(titles, (std::vector<std::string>{"Bell Tone", "Evening Tide", "Harbour Lights"}));

    const auto& harbour = items[2];
    // The id is a hash of the path text, so it matches only if the path is spelled as it was
    // stored.
    EXPECT_EQ(harbour.streamURL, base + "/stream/" + MeshWire::itemId((media / "Harbour Lights.mp4").string()));
    // Both ends are inclusive, so 0 to 1023 is 1024 bytes. The clip must be at least that long,
    // because a range past the end is cut to the file.
    auto range = MeshClient::fetchRange(harbour, 0, 1023, 4);
    ASSERT_TRUE(range) << range.error().text();
    EXPECT_EQ(range->status, 206);
    ASSERT_EQ(range->data.size(), 1024u);
    EXPECT_EQ(range->data, test::slurp(media / "Harbour Lights.mp4").substr(0, 1024));

    // The sweep's composition into the pane's model.
    auto composed = MeshComposition::compose(*den, {}, {"Den"});
    LibraryViewModel model({"Dropbox"});
    model.update(composed.first, composed.second);
    EXPECT_EQ(model.summary(), "3 items \u00b7 1 of 1 libraries online");
    model.setMode(LibraryViewModel::Mode::music);
    // The mode narrows the summary to the one FLAC clip; the wording has no singular form.
    EXPECT_EQ(model.summary(), "1 items \u00b7 1 of 1 libraries online");
    EXPECT_EQ(model.counts("Den"), 1);
    // The peer's own count stays at 3 whatever the mode, unlike counts(), which follows it.
    EXPECT_EQ(model.familyPeers(), (std::vector<LibraryViewModel::PeerStatus>{{"Den", true, 3}}));

    // Once the server is gone, the next sweep finds the library unreachable.
    node.stop();
    // The address was saved while the server ran, so this asks the same port again. The error
    // names the peer, not its address.
    auto gone = MeshClient::fetchLibrary(base, "Den", 4);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text(), "peer unreachable: Den");
    // No library is passed, yet Den is still named as expected, which keeps it in the total: 0 of
    // 1, not 0 of 0.
    composed = MeshComposition::compose(std::nullopt, {}, {"Den"});
    model.update(composed.first, composed.second);
    EXPECT_EQ(model.summary(), "0 items \u00b7 0 of 1 libraries online");
    store.reset();
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orlen
