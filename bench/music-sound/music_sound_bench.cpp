// bench_music_sound WORK: one sound identification batch of 25 untagged
// files behind the loopback link proxy, named through loopback AcoustID and
// MusicBrainz fakes at the clients' own pacing: the batch's time beside the
// sum of its pacing waits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "MediaMetadata/AcoustID.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Music/RangeFakes.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

constexpr int files = 25;
const std::string recording = "6b1b4e1e-8c2f-4a8e-9a55-3f0f3a9c1d2e";

// The log sink appends to the lines while ended() reads them, so both take this lock.
std::mutex linesLock;
std::vector<std::string> lines;

// Polled by the main loop until the batch's closing line is logged; each call scans the lines
// gathered so far.
bool ended() {
    std::lock_guard g(linesLock);
    for (const std::string& l : lines)
        if (l.starts_with("ORLEN_ACOUSTID done:")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_music_sound WORK\n");
        return 2;
    }
    const fs::path work = argv[1];
    const fs::path media = work / "media";
    fs::create_directories(media);
    // One generated four-second tone is the content of all the files, so the encoding is done once
    // and before the clock starts.
    const std::string sound =
        musictest::madeAudio(media, "t.mp3", {}, {}, {"-c:a", "libmp3lame"}, "sine=f=440:beep_factor=2:d=4");

    musictest::RangeFakes fakes;
    musictest::Rig rig;
    rig.environment = {{AcoustID::keyEnvironment, "k3y"}};
    // Every lookup is answered with the same recording id, and the route after it serves that id's
    // title, artist and release. All 25 files therefore end up with one recording.
    rig.lookupFake.route("/v2/lookup", test::FakeReply::json(R"({"status":"ok","results":[{"score":0.93,"recordings":[{"id":")" +
                                                             recording + R"("}]}]})"));
    rig.lookupFake.route("/ws/2/recording/" + recording,
                         test::FakeReply::json(R"({"id":")" + recording +
                                               R"(","title":"Song","artist-credit":[{"name":"Band"}],"releases":[{"id":")" +
                                               recording + R"(","title":"Album 0","date":"2001"}]})"));
    std::vector<MeshEntry> entries;
    DropboxMusic::Lookups lookups = rig.lookups();
    // The clients' own clock and waits.
    lookups.now = {};
    lookups.pause = {};
    DropboxMusic::Setup setup;
    setup.home = work / "store";
    DropboxMusic music(setup, DropboxMusic::Services{rig.ranges, rig.notifications, Clock::system(), {}, lookups});
    for (int i = 0; i < files; ++i) {
        MeshEntry e;
        e.id = "Music/Artist/Album 0/" + std::to_string(i + 1) + " Track.mp3";
        e.title = e.id;
        e.kind = "audio";
        e.size = static_cast<std::int64_t>(sound.size());
        fakes.serve(e.id, sound);
        // The row has a time of tagging but no title: its tags count as read, with no name found,
        // which leaves the file to be named by its sound.
        MusicRow row;
        row.taggedAt = Clock::system()->wall();
        music.store(e.id, row);
        entries.push_back(std::move(e));
    }
    // The rows have to be stored before this load, and loaded before the update that decides which
    // files need a name.
    music.loadRows();
    // The sink goes in before the update so that the closing line cannot be missed. It copies each
    // line, since a view need not outlive the call.
    Log::setSink(
        [](std::string_view line, void*) {
            std::lock_guard g(linesLock);
            lines.emplace_back(line);
        },
        nullptr);
    const auto start = std::chrono::steady_clock::now();
    music.update(entries, fakes.base());
    // The wait runs the main queue and gives up after 600 s; a timeout leaves done false and fails
    // the bench below.
    const bool done = MainQueue::runUntil(ended, 600);
    const double seconds = bench::elapsedMs(start, std::chrono::steady_clock::now()) / 1000;
    // The sink is taken off first because the loop below reads the lines without the lock.
    Log::setSink(nullptr, nullptr);
    std::string end;
    for (const std::string& l : lines)
        if (l.starts_with("ORLEN_ACOUSTID done:")) end = l;
    const std::string expected = "ORLEN_ACOUSTID done: " + std::to_string(files) + " named by their sound";
    // Only the start of the line is compared, so further text may follow "25 named by their
    // sound"; 24 named files would fail.
    if (!done || !end.starts_with(expected)) {
        std::fprintf(stderr, "the batch did not name every file: %s\n", end.c_str());
        return 1;
    }
    // The waits the pacing forces: MusicBrainz's 2.0 s between the batch's
    // 25 recording lookups (the first goes at once); AcoustID's 0.34 s
    // between lookups passes inside them. Both summed per file is the
    // looser figure beside it.
    const double floor = (files - 1) * std::max(MusicBrainz::minInterval, AcoustID::minInterval);
    // With intervals of 2.0 s and 0.34 s, the floor above is 24 x 2.0 = 48.0 s and this sum is 25
    // x 2.34 = 58.5 s. The sum also counts a wait for the first file.
    const double summed = files * (AcoustID::minInterval + MusicBrainz::minInterval);
    // The limit is only printed for comparison; the exit status does not depend on it.
    std::printf("batch_s %.1f s (limit 60 s; pacing_floor_s %.1f s)\n", seconds, floor);
    std::printf("pacing_floor_s %.1f s (%d MusicBrainz lookups %.1f s apart; AcoustID %.2f s apart inside them; "
                "both summed per file: %.1f s)\n",
                floor, files, MusicBrainz::minInterval, AcoustID::minInterval, summed);
    return 0;
}
