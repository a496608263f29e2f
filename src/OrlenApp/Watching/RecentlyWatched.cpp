/*
 * Keeps the watched titles newest first in memory and writes the whole list to a JSON file after a
 * change. A reported title is cleaned, cut and checked in entry(); record() then puts it in front
 * and drops older entries with the same id. items() applies the recentCap setting on reading,
 * without shortening what is stored. With fixtures on, the list holds samples and the file is
 * neither read nor written.
 */
#include "Watching/RecentlyWatched.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"
#include "Watching/RecentText.hpp"
#include "Watching/WatchingSettings.hpp"

namespace orlen {

namespace {

// Tried in this order; each is exactly three characters.
constexpr std::array<std::string_view, 5> kSeparators = {
    " - ", " | ", " \u2013 ", " \u2014 ", " \u2022 ",
};

// Compared with a whole piece in lower case, so the names here must be in lower case too. A piece
// "Mad Max" is not removed by "max".
constexpr std::array<std::string_view, 12> kServiceNames = {
    "netflix", "prime video", "disney+", "hbo max", "max", "apple tv", "apple tv+",
    "paramount+", "peacock", "crunchyroll", "youtube", "tubi",
};

constexpr std::array<const char*, 5> kFixtureChannels = {"netflix", "youtube", "disneyplus", "hbomax", "primevideo"};

// Gives at least one piece, the whole text when the separator does not occur. The pieces are views
// into `text` and must not outlive it. The separator must not be empty, or the search would not
// move on.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// A piece that names the service rather than the show.
bool noise(std::string_view piece, const std::string& channelName) {
    // The channel's name counts anywhere in the piece and must arrive in lower case, while a
    // service name has to be the whole piece. An empty channel name is skipped because find()
    // would match it in every piece.
    const std::string lowered = RecentText::lower(piece);
    if (!channelName.empty() && lowered.find(channelName) != std::string::npos) return true;
    return std::find(kServiceNames.begin(), kServiceNames.end(), lowered) != kServiceNames.end();
}

}  // namespace

RecentlyWatched::Setup RecentlyWatched::Setup::standard(Defaults& defaults, bool fixtures,
                                                       const std::filesystem::path& support) {
    Setup setup;
    setup.defaults = &defaults;
    setup.file = support / kFileName;
    setup.fixtures = fixtures;
    return setup;
}

RecentlyWatched::RecentlyWatched(std::shared_ptr<Clock> clock, Setup setup)
    : clock_(std::move(clock)), setup_(std::move(setup)) {
    if (setup_.fixtures) {
        history = fixtureItems(clock_->wall());
        return;
    }
    load();
}

// Nine samples five hours apart, newest first like a real history. The channel index starts at 1
// and wraps: sample 1 is youtube, sample 5 is netflix.
std::vector<RecentItem> RecentlyWatched::fixtureItems(double now) {
    std::vector<RecentItem> items;
    for (int i = 1; i <= 9; ++i) {
        const std::string n = std::to_string(i);
        items.push_back({kFixtureChannels[i % kFixtureChannels.size()], "TEST: Sample show " + n,
                         "https://recent.invalid/" + n, now - 18000.0 * i});
    }
    return items;
}

// Takes the title apart at one separator after another and joins again what does not name the
// service. On a channel named Netflix, "Watch Dark | Netflix" becomes "Watch Dark" and then
// "Dark". If every piece names the service the result is empty, which entry() refuses.
std::string RecentlyWatched::clean(const std::string& title, const Channel& channel) {
    const std::string channelName = RecentText::lower(channel.name);
    std::string working = RecentText::trim(title);
    for (std::string_view separator : kSeparators) {
        const auto pieces = split(working, separator);
        // A title without this separator stays whole, even if it is nothing but a service's name.
        if (pieces.size() < 2) continue;
        // The pieces point into `working`, so the new text is gathered apart and moved in only
        // when they are no longer needed.
        std::string kept;
        bool first = true;
        for (std::string_view piece : pieces) {
            if (noise(piece, channelName)) continue;
            if (!first) kept += separator;
            kept += piece;
            first = false;
        }
        working = std::move(kept);
    }
    // The lower-case copy serves only the test; the six bytes are taken from the title in its own
    // case.
    if (RecentText::lower(working).rfind("watch ", 0) == 0) working.erase(0, 6);
    return RecentText::trim(working);
}

// A title of fewer than two characters after cleaning, or an empty address, gives no entry. An
// overlong title or address is cut, not refused.
std::optional<RecentItem> RecentlyWatched::entry(const Channel& channel, const std::string& title,
                                                 const std::string& url) const {
    const std::string cleaned = RecentText::prefix(clean(title, channel), kTitleLimit);
    if (RecentText::characters(cleaned) < 2) return std::nullopt;
    if (url.empty()) return std::nullopt;
    return RecentItem{channel.id, cleaned, RecentText::prefix(url, kURLLimit), clock_->wall()};
}

void RecentlyWatched::note(const Channel& channel, const std::string& title, const std::string& url) {
    if (auto item = entry(channel, title, url)) record(std::move(*item));
}

void RecentlyWatched::record(RecentItem item) {
    // Taken before the item is moved into the new list.
    const std::string id = item.id();
    std::vector<RecentItem> next;
    next.reserve(std::min(history->size() + 1, kHistoryLimit));
    next.push_back(std::move(item));
    // The old entries follow in their order, without the one now in front. A title watched again
    // thus moves up with its new time and address, and at the limit the oldest entries fall off.
    for (const RecentItem& old : history.get()) {
        if (next.size() == kHistoryLimit) break;
        if (old.id() != id) next.push_back(old);
    }
    history = std::move(next);
    save();
}

std::vector<RecentItem> RecentlyWatched::items() const {
    const auto& setting = WatchingSettings::recentCap;
    std::int64_t cap = setup_.defaults ? setting.read(*setup_.defaults) : setting.fallback();
    // A cap of zero or less means the default, not an empty list. This also keeps a negative
    // number from becoming a huge size in the cast below.
    if (cap < 1) cap = setting.fallback();
    const auto& all = history.get();
    const std::size_t n = std::min<std::size_t>(all.size(), static_cast<std::size_t>(cap));
    return std::vector<RecentItem>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string RecentlyWatched::cleanTitle(const std::string& rawTitle, const Channel& channel) const {
    return clean(rawTitle, channel);
}

std::vector<WatchedTitles::Entry> RecentlyWatched::recentTitles() const {
    std::vector<Entry> entries;
    for (const RecentItem& item : items()) entries.push_back({item.channelID, item.title});
    return entries;
}

// An unknown id leaves the list as it was, though the file is still written.
void RecentlyWatched::remove(const std::string& id) {
    std::vector<RecentItem> kept;
    for (const RecentItem& item : history.get()) {
        if (item.id() != id) kept.push_back(item);
    }
    history = std::move(kept);
    save();
}

void RecentlyWatched::clear() {
    // The saved file stays in place and then holds an empty array.
    history = std::vector<RecentItem>{};
    save();
}

// A missing file leaves the history empty without a log line. An unreadable file, bad JSON, a
// value that is no array or a single bad element rejects the whole file. Entries are gathered in
// `loaded` first, so a bad third element does not leave two behind in the history.
void RecentlyWatched::load() {
    bool missing = false;
    auto bytes = AtomicFile::read(setup_.file, &missing);
    if (!bytes && missing) return;
    std::vector<RecentItem> loaded;
    bool ok = false;
    if (bytes) {
        auto doc = json::parse(*bytes);
        ok = doc && doc->is_array();
        if (ok) {
            for (const auto& element : *doc) {
                auto item = RecentItem::fromJson(element);
                if (!item) {
                    ok = false;
                    break;
                }
                loaded.push_back(std::move(*item));
            }
        }
    }
    if (!ok) {
        // Kept for the user rather than written over by the next save.
        auto moved = AtomicFile::setAside(setup_.file);
        Log::line("Recently watched: " + setup_.file.string() + " cannot be read; set aside as " +
                  (moved ? moved->filename().string() : std::string("(could not move it)")) +
                  "; starting with an empty history");
        return;
    }
    history = std::move(loaded);
}

// Failures are logged and not reported to the caller. The list in memory stands, and the next
// change writes all of it again.
void RecentlyWatched::save() {
    if (setup_.fixtures) return;
    nlohmann::json array = nlohmann::json::array();
    for (const RecentItem& item : history.get()) array.push_back(item.toJson());
    std::string bytes;
    try {
        bytes = json::write(array, {.escapeSlash = true});
    } catch (const std::exception& e) {
        Log::line(std::string("Recently watched: could not encode the history: ") + e.what());
        // Leaving before the write keeps the file's earlier contents.
        return;
    }
    if (auto failure = AtomicFile::write(setup_.file, bytes)) {
        Log::line("Recently watched: could not save " + setup_.file.string() + ": " + *failure);
    }
}

}  // namespace orlen
