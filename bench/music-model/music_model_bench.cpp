// The music model at library scale (see run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "MediaShell/MusicState.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int albumCount = 5000, tracksPerAlbum = 12, queueLength = 10000;

UnifiedItem audio(const std::string& path) {
    UnifiedItem item;
    item.peer = "Dropbox";
    item.entry.id = path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path becomes the
    // title.
    item.entry.title = path.substr(path.rfind('/') + 1);
    item.entry.kind = "audio";
    item.entry.size = 7'340'032;
    item.streamURL = "http://127.0.0.1:8766/stream/" + path;
    return item;
}

// 5,000 albums by 900 artists (some names accented, some differing only in
// case), in no order, each with 12 tracks.
std::vector<AlbumGroup> library() {
    // The fixed seed and plain remainders, in place of library distributions, give the same albums
    // on every run and with every standard library.
    std::mt19937 random(175);
    const char* accents[] = {"", "\xC3\x89", "\xC3\x85", "\xC3\x91"};
    std::vector<AlbumGroup> albums;
    albums.reserve(albumCount);
    for (int a = 0; a < albumCount; ++a) {
        const int who = static_cast<int>(random() % 900);
        // The spelling depends on the artist's number alone, so all albums of one number share a
        // name: 8 gives "The Band 8" and 28 gives "THE BAND 28", both without an accent.
        std::string artist = std::string(accents[who % 4]) + (who % 7 == 0 ? "THE BAND " : "The Band ") +
                             std::to_string(who);
        std::string title = "Album " + std::to_string(random() % 100000);
        std::optional<int> year;
        // About one album in five has no year; the others fall in 1950 to 2024.
        if (random() % 5 != 0) year = 1950 + static_cast<int>(random() % 75);
        const std::string folder = "Music/" + artist + "/" + title;
        std::vector<AlbumTrack> tracks;
        tracks.reserve(tracksPerAlbum);
        for (int t = 1; t <= tracksPerAlbum; ++t) {
            std::string name = "Song number " + std::to_string(t);
            tracks.emplace_back(name, t, std::nullopt, std::nullopt,
                                audio(folder + "/" + std::to_string(t) + " - " + name + ".flac"));
        }
        albums.emplace_back(AlbumGroup::key(artist, title), title, artist, year,
                            "file:///home/user/.local/share/orlen/artwork/dropbox/" + std::to_string(a) + ".jpg",
                            "Dropbox", std::move(tracks), false);
    }
    return albums;
}

}  // namespace

int main() {
    const auto albums = library();
    constexpr int runs = 31;

    // The plain sort: the same keys, computed beforehand.
    using Key = std::tuple<std::string, int, std::string>;
    // Tuples compare artist first, then year, then title, and a missing year counts as 0. Building
    // the texts here keeps their cost out of the timed sort.
    std::vector<Key> keys;
    keys.reserve(albums.size());
    for (const auto& g : albums)
        keys.emplace_back(MusicOrder::orderText(g.artist()), g.year().value_or(0), MusicOrder::orderText(g.title()));
    std::vector<double> sortMs;
    for (int run = 0; run < runs; ++run) {
        // Each run sorts a fresh unsorted copy, made before the clock starts; sorting the same
        // vector again would time input already in order.
        auto copy = keys;
        auto from = SteadyClock::now();
        std::stable_sort(copy.begin(), copy.end());
        sortMs.push_back(bench::elapsedMs(from, SteadyClock::now()));
    }

    MusicState music;
    std::vector<double> publishMs;
    for (int run = 0; run < runs; ++run) {
        auto copy = albums;
        auto from = SteadyClock::now();
        // The copy is moved in, so the time covers the publication and not the duplication of
        // 5,000 albums. The first run fills an empty state, the later ones replace a full one.
        music.setAlbums(std::move(copy));
        publishMs.push_back(bench::elapsedMs(from, SteadyClock::now()));
    }
    if (music.albums->size() != albums.size() || music.artists->empty()) {
        std::fprintf(stderr, "music-model: the albums were not published\n");
        return 1;
    }

    // Next on a long shuffled queue that wraps with repeat all.
    ShowOnlyActions actions;
    ShellState shell(actions);
    music.link(&shell);
    std::vector<AlbumTrack> tracks;
    // The queue is taken in published order: 833 whole albums make 9,996 tracks, and the next
    // album gives the last 4.
    for (const auto& g : music.albums.get())
        for (const auto& t : g.tracks())
            if (tracks.size() < queueLength) tracks.push_back(t);
    // The 50,000 steps below go round the 10,000 tracks five times, so the queue has to wrap.
    music.repeatMode = MusicState::Repeat::all;
    music.playAll(std::move(tracks), true);
    constexpr int steps = 5 * queueLength;
    auto from = SteadyClock::now();
    for (int step = 0; step < steps; ++step) music.next();
    // This is a mean over all steps, in microseconds: 100 ms in total would be 2 us each.
    const double nextUs = bench::elapsedMs(from, SteadyClock::now()) * 1000.0 / steps;
    // The null test comes first because the comparison reads through the pointer. It also shows
    // that the steps reached the shell through the link.
    if (!shell.nowPlaying.get() || shell.nowPlaying.get()->entry.id != music.current()->id()) {
        std::fprintf(stderr, "music-model: the shell does not play the queue's track\n");
        return 1;
    }

    const double sorted = bench::median(sortMs), published = bench::median(publishMs);
    std::printf("set_albums_ms %.2f ms\n", published);
    std::printf("sort_keys_ms %.2f ms\n", sorted);
    std::printf("set_albums_vs_sort_keys %.2f x\n", published / sorted);
    std::printf("next_us %.2f us\n", nextUs);
    return 0;
}
