/*
 * Turns a channel list and a typed query into launcher rows and, in a separate last step, into
 * JSON text. Channels are filtered and put in order first, then ranked through a parallel list of
 * names and kinds, and the positions that come back pick the channels to show. Nothing is kept
 * between calls.
 */
#include "ChannelKeys/PellimarRows.hpp"

#include <set>

#include "ChannelKeys/JumpRanking.hpp"
#include "ChannelKeys/OrlenLink.hpp"
#include "Core/Ascii.hpp"
#include "Core/Json.hpp"

namespace orlen {

std::vector<PellimarRows::Row> PellimarRows::rows(const std::vector<Channel>& channels, const std::string& query) {
    // Those on home first, then the rest; the first of an id wins and an id
    // the link grammar refuses never makes a row.
    std::vector<const Channel*> kept;
    std::set<std::string> seen;
    // The insert stands last in the test, so a channel that fails an earlier condition does not
    // use up its id.
    for (bool sidebar : {true, false})
        for (const auto& c : channels)
            if (c.inSidebar == sidebar && OrlenLink::isValidChannelID(c.id) && seen.insert(c.id).second)
                kept.push_back(&c);

    // Must stay in step with kept: rank answers with positions in this list, and each is used
    // unchecked as a position in kept.
    std::vector<JumpRanking::Row> ranked;
    ranked.reserve(kept.size());
    for (const auto* c : kept) ranked.push_back({c->name, c->isMusic ? "Music" : "TV"});
    std::vector<Row> out;
    for (int i : JumpRanking::rank(ranked, query)) {
        const Channel& c = *kept[static_cast<size_t>(i)];
        out.push_back({c.name, std::string(c.isMusic ? "Music" : "TV") + (c.inSidebar ? "" : ", not in your sidebar"),
                       OrlenLink::channelURL(c.id), c.isMusic ? "music.note" : "play.tv"});
    }

    // A blank query adds no place, because every name starts with the empty string. Typing "Li"
    // gives "li" and adds Library but not Home.
    const std::string typed = Ascii::lower(Ascii::trim(query, Ascii::whiteSpace));
    if (!typed.empty()) {
        struct Place {
            const char* name;
            const char* url;
            const char* icon;
        };
        for (const Place& p : {Place{"Home", OrlenLink::homeURL, "house"},
                               Place{"Library", OrlenLink::libraryURL, "books.vertical"}})
            if (Ascii::lower(p.name).starts_with(typed))
                out.push_back({std::string("Orlen ") + p.name, "Orlen", p.url, p.icon});
    }
    return out;
}

std::string PellimarRows::json(const std::vector<Row>& rows) {
    json::Value array = json::Value::array();
    for (const auto& r : rows)
        array.push_back({{"title", r.title}, {"subtitle", r.subtitle}, {"arg", r.arg}, {"icon", r.icon}});
    try {
        return json::write(array);
    } catch (const std::exception&) {
        return "[]";
    }
}

}  // namespace orlen
