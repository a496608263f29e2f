// TVmaze's replies read into shows: every listed member is checked for its
// type even where the show does not use it, so a reply that changed shape
// fails as a whole instead of giving a half-filled show.
#include "MediaMetadata/TVmaze.hpp"

#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

namespace {

// A broadcast network or a web channel.
struct OutletRow {
    std::optional<std::string> name;
    // Holds the "code" member of the country object, not its name.
    std::optional<std::string> country;
};

// An object without fields still gives a row with nothing in it. showRow relies on that
// difference: an empty web channel is present, a missing one is not.
std::optional<OutletRow> outletRow(const json::Value& show, std::string_view key, const std::string& where) {
    const json::Value* row = reply::optionalObject(show, key, where);
    if (!row) return std::nullopt;
    const std::string at = reply::member(where, key);
    OutletRow out;
    out.name = reply::optionalString(*row, "name", at);
    if (const json::Value* country = reply::optionalObject(*row, "country", at))
        out.country = reply::optionalString(*country, "code", reply::member(at, "country"));
    return out;
}

// One episode object as the show's airing; none without a season.
std::optional<TVmazeAiring> episodeRow(const json::Value& row, const std::string& where, const TVmazeShow& show) {
    reply::requireObject(row, where);
    auto season = reply::optionalInt(row, "season", where);
    auto number = reply::optionalInt(row, "number", where);
    auto name = reply::optionalString(row, "name", where);
    auto airdate = reply::optionalString(row, "airdate", where);
    auto airtime = reply::optionalString(row, "airtime", where);
    auto airstamp = reply::optionalString(row, "airstamp", where);
    // Tested only after all the reads, so that a wrongly typed member fails the reply even in an
    // episode that is then skipped.
    if (!season) return std::nullopt;
    TVmazeAiring a;
    a.season = *season;
    a.number = number;
    a.name = name.value_or("");
    // An empty date is stored as none, so an airing has either a text to parse or no date at all.
    if (airdate && !airdate->empty()) a.airDate = std::move(airdate);
    a.airstamp = std::move(airstamp);
    // The airtime text itself is not kept. Its presence alone decides whether
    // TVmazeAiring::instant may use the airstamp; without it the airing has a day at most.
    a.hasTime = airtime && !airtime->empty();
    a.kind = show.kind;
    a.outlet = show.outlet;
    a.country = show.country;
    return a;
}

// None covers two cases that the caller does not tell apart: no such episode in the reply, and an
// episode without a season.
std::optional<TVmazeAiring> embeddedEpisode(const json::Value& embedded, std::string_view key, const std::string& where,
                                            const TVmazeShow& show) {
    const json::Value* row = reply::optionalObject(embedded, key, where);
    if (!row) return std::nullopt;
    return episodeRow(*row, reply::member(where, key), show);
}

// The reply as JSON with only the members some row reads: a show reply
// carries long summaries, pictures and links that no row looks at.
json::Value readReply(std::string_view body) {
    // The names apply at every depth of the reply, whichever object they stand in. A member that a
    // row starts to read must be added here too, or it is dropped during parsing: an optional one
    // would then always read as none, and a required one would fail every reply.
    static constexpr std::string_view read[] = {
        "id",          "name",         "status",  "premiered", "url",     "network", "webChannel",
        "externals",   "_embedded",    "country", "code",      "imdb",    "thetvdb", "nextepisode",
        "previousepisode", "episodes", "season",  "number",    "airdate", "airtime", "airstamp",
        "show"};
    // Returning false for a key drops the member with its whole value, so "summary" never reaches
    // the tree. Other events pass, which keeps array elements and the root.
    auto keep = [](int, json::Value::parse_event_t event, json::Value& parsed) {
        if (event != json::Value::parse_event_t::key) return true;
        const auto& key = parsed.get_ref<const std::string&>();
        for (std::string_view name : read)
            if (key == name) return true;
        return false;
    };
    // The last argument turns the parser's exceptions off; bad syntax then gives a discarded
    // value. It is turned into a DecodeError below, the one type the two decode methods catch.
    json::Value value = json::Value::parse(body.begin(), body.end(), keep, false);
    if (value.is_discarded()) throw reply::DecodeError("the data is not valid JSON");
    return value;
}

TVmazeShow showRow(const json::Value& value, const std::string& where) {
    reply::requireObject(value, where);
    TVmazeShow s;
    // Only the id and the name are required; any other member may be missing and leaves its field
    // empty.
    s.tvmazeID = reply::requiredInt(value, "id", where);
    s.name = reply::requiredString(value, "name", where);
    s.status = reply::optionalString(value, "status", where);
    s.premiered = reply::optionalString(value, "premiered", where);
    s.pageURL = reply::optionalString(value, "url", where);
    auto network = outletRow(value, "network", where);
    auto webChannel = outletRow(value, "webChannel", where);
    // A web channel wins, even one without fields.
    const std::optional<OutletRow>& outlet = webChannel ? webChannel : network;
    s.kind = webChannel ? TVmazeAiring::Kind::streaming : TVmazeAiring::Kind::broadcast;
    if (outlet) {
        s.outlet = outlet->name;
        s.country = outlet->country;
    }
    if (const json::Value* externals = reply::optionalObject(value, "externals", where)) {
        const std::string at = reply::member(where, "externals");
        s.imdb = reply::optionalString(*externals, "imdb", at);
        s.thetvdb = reply::optionalInt(*externals, "thetvdb", at);
    }
    // Comes after kind, outlet and country are set, because episodeRow copies these three from the
    // half-built show into each airing.
    if (const json::Value* embedded = reply::optionalObject(value, "_embedded", where)) {
        const std::string at = reply::member(where, "_embedded");
        s.next = embeddedEpisode(*embedded, "nextepisode", at, s);
        s.previous = embeddedEpisode(*embedded, "previousepisode", at, s);
        // Episodes without a season are left out, so the list can end up shorter than the reply's.
        if (const json::Value* list = reply::optionalArray(*embedded, "episodes", at)) {
            const std::string listAt = reply::member(at, "episodes");
            s.episodes.reserve(list->size());
            for (std::size_t i = 0; i < list->size(); ++i)
                if (auto airing = episodeRow((*list)[i], reply::element(listAt, i), s))
                    s.episodes.push_back(std::move(*airing));
        }
    }
    return s;
}

}  // namespace

// Each element of the array wraps its show in a "show" member. The path in `at` grows with the
// nesting, so an error names the element at fault, and one bad element fails the whole search.
std::vector<TVmaze::Show> TVmaze::decodeSearch(std::string_view body) {
    try {
        json::Value root = readReply(body);
        reply::requireArray(root, "");
        std::vector<Show> shows;
        shows.reserve(root.size());
        for (std::size_t i = 0; i < root.size(); ++i) {
            const std::string at = reply::element("", i);
            reply::requireObject(root[i], at);
            shows.push_back(showRow(reply::requiredObject(root[i], "show", at), reply::member(at, "show")));
        }
        return shows;
    } catch (const reply::DecodeError& e) {
        throw Err::decode(e.what());
    }
}

// Here the root itself is the show, so the path starts empty. The local decode error is rethrown
// as the application's own error type, as in decodeSearch.
TVmaze::Show TVmaze::decodeShow(std::string_view body) {
    try {
        return showRow(readReply(body), "");
    } catch (const reply::DecodeError& e) {
        throw Err::decode(e.what());
    }
}

}  // namespace orlen
