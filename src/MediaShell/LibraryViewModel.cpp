/*
 * Keeps the household's libraries as one flat item list and answers the view's reads as positions
 * into it. `update` rebuilds that list together with the arrays that run parallel to it and the
 * key index, then drops both memos. The const reads fill a memo on first use: `visibleItems`
 * computes items and library counts in one pass, `counts`, `needsAttention` and the summary build
 * on it, and `keepWatching` has its own. The static functions reach their results from plain
 * values through the same helpers, so a rule changed in a helper changes both ways together.
 */
#include "MediaShell/LibraryViewModel.hpp"

#include <algorithm>

#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaServe/MeshClient.hpp"

namespace orlen {

namespace {

bool kept(LibraryViewModel::Mode mode, const std::string& kind) {
    switch (mode) {
        case LibraryViewModel::Mode::music: return kind == "audio";
        case LibraryViewModel::Mode::video: return kind == "video";
        case LibraryViewModel::Mode::all: break;
    }
    // Only `Mode::all` gets here, so an item whose kind is neither "audio" nor "video" is listed
    // in that mode alone.
    return true;
}

// The \x01 between the two halves stops a word from matching across them: title "xa" and library
// "by" give "xa\x01by", which does not hold "ab". `update` builds the same text inline with the
// library half folded once, so the two must stay alike.
std::string searchText(const UnifiedItem& item) {
    std::string text = LibraryViewModel::searchFolded(item.entry.title);
    text += '\x01';
    text += LibraryViewModel::searchFolded(item.peer);
    return text;
}

// Words match as substrings, in any order and in either half of the text. An empty list of words
// holds for every text.
bool holdsEvery(const std::string& text, const std::vector<std::string>& words) {
    for (const auto& w : words)
        if (text.find(w) == std::string::npos) return false;
    return true;
}

// The positions of the records' items that are videos in progress, newest
// first; a record whose item is not listed now is skipped.
template <class Lookup>
std::vector<std::uint32_t> inProgressVideos(const LibraryViewModel::WatchState& state, Lookup&& positionOf) {
    std::vector<const PlaybackProgress*> records;
    for (const auto& [key, record] : state)
        if (record.inProgress() && record.kind == "video") records.push_back(&record);
    // Stable, so records with the same `updatedAt` stay in the order of the map's keys.
    std::stable_sort(records.begin(), records.end(),
                     [](const PlaybackProgress* a, const PlaybackProgress* b) { return a->updatedAt > b->updatedAt; });
    std::vector<std::uint32_t> out;
    // The lookup goes by the key inside the record, while `progress` finds records by the map's
    // key; the two reads agree on an item only where both keys are equal.
    for (const auto* record : records)
        if (auto at = positionOf(record->key)) out.push_back(*at);
    return out;
}

}  // namespace

std::string_view LibraryViewModel::rawValue(Mode mode) {
    switch (mode) {
        case Mode::music: return "music";
        case Mode::video: return "video";
        case Mode::all: break;
    }
    return "all";
}

// Searches through `rawValue`, so the two directions cannot drift apart. The match is exact:
// "Music" gives no mode.
std::optional<LibraryViewModel::Mode> LibraryViewModel::modeFromRaw(std::string_view raw) {
    for (Mode m : allModes)
        if (rawValue(m) == raw) return m;
    return std::nullopt;
}

LibraryViewModel::LibraryViewModel(std::set<std::string> cloudPeerNames) {
    setCloudPeerNames(std::move(cloudPeerNames));
}

// Stored in NFC because `isCloud` looks up the NFC form. No memo needs a reset here, since
// `familyPeers` and `cloudPeers` filter the rows anew on each call.
void LibraryViewModel::setCloudPeerNames(std::set<std::string> names) {
    cloudPeerNames_.clear();
    for (const auto& n : names) cloudPeerNames_.insert(unicode::nfc(n));
}

void LibraryViewModel::setWatchState(WatchState state) {
    watchState_ = std::move(state);
    // The only remembered read that depends on the watch state; the visible items and their counts
    // stay valid.
    keepWatching_.reset();
}

std::vector<LibraryViewModel::PeerStatus> LibraryViewModel::statusRows(const std::vector<PeerLibrary>& reachable,
                                                                       const std::vector<std::string>& unreachable) {
    struct Row {
        PeerStatus status;
        std::string key;
    };
    std::vector<Row> rows;
    rows.reserve(reachable.size() + unreachable.size());
    for (const auto& l : reachable)
        rows.push_back({{l.peer, true, static_cast<std::int64_t>(l.entries.size())}, unicode::nfc(l.peer)});
    for (const auto& name : unreachable) rows.push_back({{name, false, 0}, unicode::nfc(name)});
    // Keys compare as unsigned bytes, which for UTF-8 is code-point order. Reachable "b" and "a"
    // with unreachable "0" come out as a, b, 0; rows with equal keys keep their given order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.status.reachable != b.status.reachable) return a.status.reachable;
        return a.key < b.key;
    });
    std::vector<PeerStatus> out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(std::move(r.status));
    return out;
}

void LibraryViewModel::update(std::vector<PeerLibrary> reachable, std::vector<std::string> unreachable) {
    libraries_ = std::move(reachable);
    peerStatus_ = statusRows(libraries_, unreachable);
    unified_ = MeshClient::unified(libraries_);
    // `searchText_` and `peerKey_` are read with the same index as `unified_`, so all are refilled
    // together, one entry per item.
    searchText_.clear();
    peerKey_.clear();
    firstByKey_.clear();
    searchText_.reserve(unified_.size());
    peerKey_.reserve(unified_.size());
    // Library names repeat across items: fold each once.
    std::map<std::string, std::pair<std::string, std::string>> peers;  // name -> (NFC, folded)
    for (std::size_t i = 0; i < unified_.size(); ++i) {
        const auto& item = unified_[i];
        auto found = peers.find(item.peer);
        if (found == peers.end())
            found = peers.emplace(item.peer, std::pair{unicode::nfc(item.peer), searchFolded(item.peer)}).first;
        std::string text = searchFolded(item.entry.title);
        text += '\x01';
        text += found->second.second;
        searchText_.push_back(std::move(text));
        peerKey_.push_back(found->second.first);
        // `emplace` leaves an existing key alone, so of several items with one key the first
        // position wins.
        firstByKey_.emplace(ProgressPolicy::key(item.peer, item.entry.id), static_cast<std::uint32_t>(i));
    }
    // Both memos hold positions into the previous contents of `unified_`; kept any longer they
    // would name other items or run past the end.
    visible_.reset();
    keepWatching_.reset();
}

const ItemList& LibraryViewModel::visibleItems() const {
    // The setters of mode and search leave the memo alone, and this comparison is what notices a
    // change. Only the last combination is remembered, so going back to an earlier search filters
    // again.
    if (visible_ && visible_->mode == mode_ && visible_->search == search_) return visible_->items;
    VisibleMemo memo;
    memo.mode = mode_;
    memo.search = search_;
    auto words = searchWords(search_);
    std::vector<std::uint32_t> positions;
    // The keys view the strings in `peerKey_`, which saves a string per item; the memo gets its
    // own copies below.
    std::map<std::string_view, std::int64_t> counts;
    for (std::size_t i = 0; i < unified_.size(); ++i) {
        if (!kept(mode_, unified_[i].entry.kind)) continue;
        if (!words.empty() && !holdsEvery(searchText_[i], words)) continue;
        positions.push_back(static_cast<std::uint32_t>(i));
        ++counts[peerKey_[i]];
    }
    for (auto& [name, n] : counts) memo.counts.emplace(std::string(name), n);
    memo.items = ItemList(&unified_, std::move(positions));
    visible_ = std::move(memo);
    return visible_->items;
}

std::int64_t LibraryViewModel::counts(std::string_view peer) const {
    // Called for its effect: it makes `visible_` present and current before the lookup. A library
    // with no visible item has no entry and counts 0.
    visibleItems();
    auto it = visible_->counts.find(unicode::nfc(peer));
    return it == visible_->counts.end() ? 0 : it->second;
}

// The pointer leads into `watchState_` and holds until the next `setWatchState`.
const PlaybackProgress* LibraryViewModel::progress(const UnifiedItem& item) const {
    auto it = watchState_.find(ProgressPolicy::key(item.peer, item.entry.id));
    return it == watchState_.end() ? nullptr : &it->second;
}

double LibraryViewModel::resumePoint(const UnifiedItem& item) const {
    return ProgressPolicy::resumePoint(progress(item));
}

const ItemList& LibraryViewModel::keepWatching() const {
    if (!keepWatching_) {
        // Records whose key belongs to no listed item, such as those of an offline library, get no
        // position and drop out.
        auto positions = inProgressVideos(watchState_, [&](const std::string& key) -> std::optional<std::uint32_t> {
            auto it = firstByKey_.find(key);
            if (it == firstByKey_.end()) return std::nullopt;
            return it->second;
        });
        keepWatching_ = ItemList(&unified_, std::move(positions));
    }
    return *keepWatching_;
}

const ItemList& LibraryViewModel::needsAttention() const {
    const auto& visible = visibleItems();
    // The list lives inside the visible memo, so it goes away with it when mode, search or items
    // change.
    if (!visible_->attention) {
        std::vector<std::uint32_t> positions;
        // The address difference turns a visible item back into its position in `unified_`: with
        // visible positions {2, 5}, `visible[1]` yields 5, not 1.
        for (std::size_t i = 0; i < visible.size(); ++i)
            if (titleNeedsAttention(visible[i].entry.title))
                positions.push_back(static_cast<std::uint32_t>(&visible[i] - unified_.data()));
        visible_->attention = ItemList(&unified_, std::move(positions));
    }
    return *visible_->attention;
}

std::string LibraryViewModel::summary() const { return summary(visibleItems().size(), peerStatus_); }

bool LibraryViewModel::isCloud(std::string_view name) const { return cloudPeerNames_.contains(unicode::nfc(name)); }

std::vector<LibraryViewModel::PeerStatus> LibraryViewModel::familyPeers() const {
    std::vector<PeerStatus> out;
    for (const auto& row : peerStatus_)
        if (!isCloud(row.name)) out.push_back(row);
    return out;
}

std::vector<LibraryViewModel::PeerStatus> LibraryViewModel::cloudPeers() const {
    std::vector<PeerStatus> out;
    for (const auto& row : peerStatus_)
        if (isCloud(row.name)) out.push_back(row);
    return out;
}

std::vector<UnifiedItem> LibraryViewModel::visibleItems(const std::vector<PeerLibrary>& libraries, Mode mode,
                                                        std::string_view search) {
    std::vector<UnifiedItem> ofMode;
    for (auto& item : MeshClient::unified(libraries))
        if (kept(mode, item.entry.kind)) ofMode.push_back(std::move(item));
    return matching(ofMode, search);
}

// Folds each item's text on every call, where the member `visibleItems` reads the texts kept by
// `update`.
std::vector<UnifiedItem> LibraryViewModel::matching(const std::vector<UnifiedItem>& items, std::string_view query) {
    auto words = searchWords(query);
    if (words.empty()) return items;
    std::vector<UnifiedItem> out;
    for (const auto& item : items)
        if (holdsEvery(searchText(item), words)) out.push_back(item);
    return out;
}

std::vector<UnifiedItem> LibraryViewModel::keepWatching(const std::vector<PeerLibrary>& libraries,
                                                        const WatchState& state) {
    auto items = MeshClient::unified(libraries);
    // The first item of a key wins, as in `firstByKey_`.
    std::map<std::string, std::uint32_t> index;
    for (std::size_t i = 0; i < items.size(); ++i)
        index.emplace(ProgressPolicy::key(items[i].peer, items[i].entry.id), static_cast<std::uint32_t>(i));
    auto positions = inProgressVideos(state, [&](const std::string& key) -> std::optional<std::uint32_t> {
        auto it = index.find(key);
        if (it == index.end()) return std::nullopt;
        return it->second;
    });
    std::vector<UnifiedItem> out;
    out.reserve(positions.size());
    for (auto at : positions) out.push_back(items[at]);
    return out;
}

// "1984" and "01_-" are caught by the first rule, "Track 7" by the second, "Up" by the third.
// "Track" alone passes, having no space after it. An empty title skips the first rule, as the
// pattern wants at least one character, and is caught by the length.
bool LibraryViewModel::titleNeedsAttention(std::string_view title) {
    // "^[\d\W_]+$": no character may be a word character other than a digit
    // or the underscore.
    if (!title.empty()) {
        bool plain = true;
        // `nextCodePoint` moves `pos` forward; the first real letter ends the loop.
        for (std::size_t pos = 0; pos < title.size() && plain;) {
            char32_t c = unicode::nextCodePoint(title, pos);
            plain = c == U'_' || unicode::isDecimalDigit(c) || !unicode::isWordCharacter(c);
        }
        if (plain) return true;
    }
    if (unicode::lower(title).starts_with("track ")) return true;
    return unicode::graphemeCount(title) < 3;
}

// With 12 items and two of three rows reachable: "12 items · 2 of 3 libraries online". One item
// still reads "1 items".
std::string LibraryViewModel::summary(std::size_t visible, const std::vector<PeerStatus>& rows) {
    auto online = std::count_if(rows.begin(), rows.end(), [](const PeerStatus& r) { return r.reachable; });
    return std::to_string(visible) + " items \u00b7 " + std::to_string(online) + " of " + std::to_string(rows.size()) +
           " libraries online";
}

std::string LibraryViewModel::searchFolded(std::string_view text) {
    return std::string(unicode::trimWhiteSpace(unicode::foldForSearch(text)));
}

// Splits at the plain space only and skips empty pieces. For "foo  bar" the searches end at 3, 4
// and the size 8; the middle piece is empty, leaving "foo" and "bar".
std::vector<std::string> LibraryViewModel::searchWords(std::string_view query) {
    std::string folded = searchFolded(query);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < folded.size()) {
        std::size_t end = folded.find(' ', start);
        if (end == std::string::npos) end = folded.size();
        if (end > start) words.push_back(folded.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace orlen
