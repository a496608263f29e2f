/*
 * Turns a ledger state into one fixed JSON text and reads it back. The writer puts members out in
 * sorted order by hand, leaning on the string-keyed maps for the order inside them, and hands each
 * show to ShowState::write. The reader walks the same shape with one cursor passed down to
 * ShowState::read, takes members in whatever order they come, skips unknown ones and fails when a
 * required one is missing.
 */
#include "MediaLedger/LedgerState.hpp"

#include <algorithm>
#include <charconv>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"

namespace orlen {
void ShowState::write(JsonTextWriter& w) const {
    w.raw('{');
    // Shared by both lambdas and the direct write of "followed", since any of the members before
    // it may be absent. An absent value writes no member at all, not a null.
    bool first = true;
    auto text = [&](const char* name, const std::optional<std::string>& v) {
        if (!v) return;
        w.separator(first);
        w.key(name);
        w.string(*v);
    };
    auto integer = [&](const char* name, const std::optional<std::int64_t>& v) {
        if (!v) return;
        w.separator(first);
        w.key(name);
        w.integer(*v);
    };
    // Members in byte order of their names.
    text("addedHow", addedHow);
    text("channelID", channelID);
    w.separator(first);
    w.key("followed");
    w.boolean(followed);
    integer("lastSeenEpisode", lastSeenEpisode);
    integer("lastSeenSeason", lastSeenSeason);
    text("lastURL", lastURL);
    integer("lastWatchedAt", lastWatchedAt);
    text("name", name);
    text("posterPath", posterPath);
    integer("tmdbID", tmdbID);
    w.raw('}');
}

ShowState ShowState::read(JsonCursor& c) {
    ShowState show;
    bool hasID = false, hasFollowed = false;
    c.beginObject();
    bool first = true;
    std::string_view key;
    // An explicit null and a missing member read alike, both leaving the field empty.
    auto optText = [&](std::optional<std::string>& out) { out = c.takeNull() ? std::nullopt : std::optional(c.readString()); };
    auto optInt = [&](std::optional<std::int64_t>& out) { out = c.takeNull() ? std::nullopt : std::optional(c.readInt()); };
    while (c.nextKey(first, key)) {
        if (key == "tmdbID") { show.tmdbID = c.readInt(); hasID = true; }
        else if (key == "followed") { show.followed = c.readBool(); hasFollowed = true; }
        else if (key == "name") optText(show.name);
        else if (key == "channelID") optText(show.channelID);
        else if (key == "posterPath") optText(show.posterPath);
        else if (key == "lastSeenSeason") optInt(show.lastSeenSeason);
        else if (key == "lastSeenEpisode") optInt(show.lastSeenEpisode);
        else if (key == "lastWatchedAt") optInt(show.lastWatchedAt);
        else if (key == "lastURL") optText(show.lastURL);
        else if (key == "addedHow") optText(show.addedHow);
        else c.skipValue();
    }
    // These two have no optional form, so a default of 0 or false would hide that the text lacked
    // them.
    if (!hasID) c.fail("missing key \"tmdbID\"");
    if (!hasFollowed) c.fail("missing key \"followed\"");
    return show;
}

std::vector<ShowState> LedgerState::followedShows() const {
    std::vector<ShowState> out;
    for (const auto& [id, show] : shows)
        if (show.followed) out.push_back(show);
    // Sorted on the show's own tmdbID, which decode does not tie to the map key the show is stored
    // under.
    std::sort(out.begin(), out.end(), [](const ShowState& a, const ShowState& b) { return a.tmdbID < b.tmdbID; });
    return out;
}

std::string LedgerState::canonicalJSON() const {
    std::string out;
    JsonTextWriter w(out);
    w.raw("{\"channelOrder\":");
    w.strings(channelOrder);
    w.raw(",\"hiddenChannels\":");
    w.strings(hiddenChannels);
    w.raw(",\"prefs\":{");
    bool first = true;
    // A std::map with string keys already iterates in byte order, so no sort is needed here,
    // unlike the numeric show ids below.
    for (const auto& [key, value] : prefs) {
        w.separator(first);
        w.key(key);
        value.write(w);
    }
    // Show ids are object keys, so they sort as decimal text ("10" before "9").
    std::vector<std::pair<std::string, const ShowState*>> byText;
    // Pointers into the map rather than copies of the shows; they hold because nothing changes the
    // map while this method runs.
    for (const auto& [id, show] : shows) byText.emplace_back(std::to_string(id), &show);
    std::sort(byText.begin(), byText.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    w.raw("},\"shows\":{");
    first = true;
    for (const auto& [text, show] : byText) {
        w.separator(first);
        w.key(text);
        show->write(w);
    }
    w.raw("},\"watchSeconds\":{");
    first = true;
    for (const auto& [watchKey, days] : watchSeconds) {
        w.separator(first);
        w.key(watchKey);
        w.raw('{');
        bool firstDay = true;
        for (const auto& [day, seconds] : days) {
            w.separator(firstDay);
            w.key(day);
            w.integer(seconds);
        }
        w.raw('}');
    }
    w.raw("}}");
    return out;
}

LedgerState LedgerState::decode(std::string_view bytes) {
    JsonCursor c(bytes);
    LedgerState state;
    // The positions match the names array after the loop; a new required member needs a place in
    // both.
    bool has[5] = {};
    c.beginObject();
    bool first = true;
    std::string_view key;
    while (c.nextKey(first, key)) {
        if (key == "shows") {
            c.pushKey("shows");
            // Starting empty means that, should the member come twice, the later one replaces the
            // earlier instead of merging with it.
            state.shows.clear();
            c.beginObject();
            bool firstShow = true;
            std::string_view idText;
            while (c.nextKey(firstShow, idText)) {
                // Keys are show ids written as decimal text.
                std::string_view digits = idText;
                // from_chars takes a minus sign but no plus, so the plus is removed first and "+7"
                // becomes 7. A lone "+" leaves no digits, "12x" stops before the end and a number
                // beyond 64 bits sets the error code; all three are refused.
                if (digits.starts_with('+')) digits.remove_prefix(1);
                std::int64_t id = 0;
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
                if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
                    c.fail("show key \"" + std::string(idText) + "\" is not an integer");
                state.shows[id] = ShowState::read(c);
            }
            has[0] = true;
        } else if (key == "watchSeconds") {
            c.pushKey("watchSeconds");
            state.watchSeconds.clear();
            c.beginObject();
            bool firstKey = true;
            std::string_view watchKey;
            while (c.nextKey(firstKey, watchKey)) {
                // The entry is made before its days are read, so a watch key with an empty object
                // survives a round trip.
                auto& days = state.watchSeconds[std::string(watchKey)];
                c.beginObject();
                bool firstDay = true;
                std::string_view day;
                while (c.nextKey(firstDay, day)) {
                    // Copied before the value is read. An assignment evaluates its right side
                    // first, so building the text inside the brackets would use the view only
                    // after the cursor had moved on.
                    std::string dayText(day);
                    days[dayText] = c.readInt();
                }
            }
            has[1] = true;
        } else if (key == "channelOrder") {
            c.pushKey("channelOrder");
            state.channelOrder = c.readStrings();
            has[2] = true;
        } else if (key == "hiddenChannels") {
            c.pushKey("hiddenChannels");
            state.hiddenChannels = c.readStrings();
            has[3] = true;
        } else if (key == "prefs") {
            c.pushKey("prefs");
            state.prefs.clear();
            c.beginObject();
            bool firstPref = true;
            std::string_view prefKey;
            while (c.nextKey(firstPref, prefKey)) {
                std::string name(prefKey);
                state.prefs[name] = JSONValue::read(c);
            }
            has[4] = true;
        } else {
            c.skipValue();
            // Nothing was pushed for an unknown member, so the pop shared by the known ones must
            // be skipped.
            continue;
        }
        c.pop();
    }
    static constexpr const char* names[] = {"shows", "watchSeconds", "channelOrder", "hiddenChannels", "prefs"};
    for (int i = 0; i < 5; ++i)
        if (!has[i]) c.fail(std::string("missing key \"") + names[i] + "\"");
    c.finish();
    return state;
}

}  // namespace orlen
