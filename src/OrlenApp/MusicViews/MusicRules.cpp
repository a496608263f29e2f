/*
 * Decides what the music views show without touching a widget: which albums and artists a search
 * keeps, how many grid columns fit, where disc headings go and how a track row looks. Query and
 * searched text go through the same folding, so matching is a plain substring test. The album
 * search keeps state: setAlbums starts a worker that folds the texts, and the first query with a
 * word in it collects them for later queries.
 */
#include "MusicViews/MusicRules.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "I18n/Folding.hpp"

namespace orlen {

namespace {

bool isTrimmed(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Trims ASCII white space and the Unicode spaces and line breaks folding
// leaves (NBSP, the line and paragraph separators, the ideographic space...).
std::string_view trimmed(std::string_view s) {
    static const std::vector<std::string_view> wide{"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                    "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                                    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f",
                                                    "\u3000"};
    bool again = true;
    // A pass takes one character off one end and starts again, so mixed runs of ASCII and wide
    // spaces go too; a pass that removes nothing ends the loop.
    while (again && !s.empty()) {
        again = false;
        if (isTrimmed(static_cast<unsigned char>(s.front()))) {
            s.remove_prefix(1);
            again = true;
            continue;
        }
        if (isTrimmed(static_cast<unsigned char>(s.back()))) {
            s.remove_suffix(1);
            again = true;
            continue;
        }
        for (auto w : wide) {
            if (s.starts_with(w)) {
                s.remove_prefix(w.size());
                again = true;
                break;
            }
            if (s.ends_with(w)) {
                s.remove_suffix(w.size());
                again = true;
                break;
            }
        }
    }
    return s;
}

}  // namespace

std::string MusicSearch::fold(std::string_view text) {
    // A query of spaces alone needs no folding (a 10,000-space search).
    if (std::all_of(text.begin(), text.end(), [](char c) { return isTrimmed(static_cast<unsigned char>(c)); }))
        return {};
    // The trimmed view points into the folded temporary, so it is copied into a string before that
    // temporary is gone.
    return std::string(trimmed(unicode::foldForSearch(text)));
}

std::vector<std::string> MusicSearch::words(std::string_view query) {
    const std::string folded = fold(query);
    std::vector<std::string> out;
    std::size_t at = 0;
    // Clamping to the size turns "no more spaces" into the end of the text, so the last word is
    // taken too. "abba  gold" gives "abba" from 0 to 4, nothing at 5, and "gold" from 6 to 10;
    // then `at` is 11 and the loop ends.
    while (at <= folded.size()) {
        const std::size_t space = std::min(folded.find(' ', at), folded.size());
        if (space > at) out.push_back(folded.substr(at, space - at));
        at = space + 1;
    }
    return out;
}

std::string MusicSearch::albumText(const AlbumGroup& album) {
    // Folded as one text: the words searched hold no space, so the spaces
    // each field would be trimmed of change no match.
    std::string text = album.title() + " " + album.artist() + " ";
    bool first = true;
    for (const auto& track : album.tracks()) {
        if (!first) text += " ";
        first = false;
        text += track.title();
    }
    return unicode::foldForSearch(text);
}

// A word may match inside a longer one, as "old" does in "gold". An empty word list matches every
// text.
bool MusicSearch::matchesAll(std::string_view text, const std::vector<std::string>& words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return text.find(w) != std::string_view::npos; });
}

AlbumFilter::~AlbumFilter() { stopFolding(); }

// Waiting before the reset matters: the worker reads `stopped` through a raw pointer until it
// returns. Does nothing when no fold is pending.
void AlbumFilter::stopFolding() const {
    if (!folding_) return;
    folding_->stopped = true;
    folding_->texts.wait();
    folding_.reset();
}

void AlbumFilter::setAlbums(const std::vector<AlbumGroup>& albums) {
    // Comparing addresses avoids comparing text. A list with equal titles held in new objects
    // counts as a new list and is folded again.
    if (set_ && albums_.size() == albums.size() &&
        std::equal(albums.begin(), albums.end(), albums_.begin(),
                   // Copies of one album share its fields: the same title's address.
                   [](const AlbumGroup& a, const AlbumGroup& b) { return &a.title() == &b.title(); }))
        return;
    stopFolding();
    set_ = true;
    albums_ = albums;
    texts_.clear();
    if (albums_.empty()) return;
    folding_ = std::make_unique<Folding>();
    Folding* folding = folding_.get();  // outlives the worker: stopFolding waits for it
    // The worker walks its own copy of the list and hands its result over only through the future,
    // so `stopped` is all it shares with the caller.
    folding_->texts = std::async(std::launch::async, [folding, albums = albums_] {
        std::vector<std::string> texts;
        texts.reserve(albums.size());
        for (const auto& album : albums) {
            if (folding->stopped.load(std::memory_order_relaxed)) return std::vector<std::string>{};
            texts.push_back(MusicSearch::albumText(album));
        }
        return texts;
    });
}

std::vector<AlbumGroup> AlbumFilter::filter(std::string_view query) const {
    const auto words = MusicSearch::words(query);
    if (words.empty()) return albums_;
    // A future's result can be taken only once, so the fold is dropped as soon as its texts are
    // stored. This get() blocks until the worker is done. The cache changes inside a const method
    // without a lock, so calls must not overlap.
    if (folding_) {
        texts_ = folding_->texts.get();
        folding_.reset();
    }
    // texts_[i] has to belong to albums_[i] below; if the lengths differ, all texts are folded
    // again on the calling thread.
    if (texts_.size() != albums_.size()) {
        texts_.clear();
        texts_.reserve(albums_.size());
        for (const auto& album : albums_) texts_.push_back(MusicSearch::albumText(album));
    }
    std::vector<AlbumGroup> out;
    for (std::size_t i = 0; i < albums_.size(); ++i)
        if (MusicSearch::matchesAll(texts_[i], words)) out.push_back(albums_[i]);
    return out;
}

// The query is matched as one phrase, unlike the album search: "who the" does not find "The Who".
std::vector<ArtistGroup> ArtistSearch::filter(const std::vector<ArtistGroup>& artists, std::string_view query) {
    const std::string q = MusicSearch::fold(query);
    if (q.empty()) return artists;
    std::vector<ArtistGroup> out;
    for (const auto& artist : artists)
        if (MusicSearch::fold(artist.name()).find(q) != std::string::npos) out.push_back(artist);
    return out;
}

// n columns need 168n + 18(n - 1), hence the one spacing added to the width: 600 gives 618 / 186 =
// 3.3, so 3 columns. Infinite or NaN widths are answered first because they cannot be converted to
// int.
int AlbumGridColumns::count(double width) {
    if (!std::isfinite(width) || width <= 0) return 1;
    return std::max(1, int(std::floor((width + spacing) / (minimum + spacing))));
}

// Three columns in 600 get (600 - 36) / 3 = 188 each. A count below 1 is raised to 1, which also
// keeps the division from being by zero.
double AlbumGridColumns::width(double width, int count) {
    count = std::max(count, 1);
    return std::max(0.0, (width - spacing * (count - 1)) / count);
}

bool DiscHeadings::hasDiscs(const std::vector<AlbumTrack>& tracks) {
    std::set<int> discs;
    for (const auto& t : tracks)
        if (t.disc()) discs.insert(*t.disc());
    return discs.size() > 1;
}

// Only the track just before is compared, so discs 1, 1, 2 put headings at positions 0 and 2, and
// a disc number that returns after another gets its heading again. Each call scans the whole list
// through hasDiscs.
std::optional<int> DiscHeadings::headingAt(const std::vector<AlbumTrack>& tracks, std::size_t position) {
    if (position >= tracks.size() || !hasDiscs(tracks)) return std::nullopt;
    const auto& disc = tracks[position].disc();
    if (!disc) return std::nullopt;
    if (position == 0 || tracks[position - 1].disc() != disc) return disc;
    return std::nullopt;
}

// The current track wins over hover, so pointing at it changes nothing. Either `symbol` or
// `number` is filled, not both; a track without a number shows its index.
TrackRowLook TrackRowLook::of(const AlbumTrack& track, int index, bool current, bool playing, bool hover) {
    TrackRowLook look;
    if (current) {
        look.symbol = playing ? "speaker.wave.2.fill" : "speaker.fill";
        look.semibold = true;
        look.background = 0.06;
    } else if (hover) {
        look.symbol = "play.fill";
        look.background = 0.035;
    } else {
        look.number = std::to_string(track.number().value_or(index));
    }
    return look;
}

std::string TrackRowLook::accessibleName(const AlbumTrack& track) {
    // The index that stands in for a missing number on screen is left out of the spoken name.
    if (!track.number()) return track.title();
    return "Track " + std::to_string(*track.number()) + ", " + track.title();
}

}  // namespace orlen
