// The "changes" reply of Streaming Availability read into a page of arrivals.
//
// The whole reply is checked first: a required member missing or null, or a
// listed member of the wrong type anywhere (every show included, used or
// not), fails it. Then each change row makes an arrival or is dropped without
// a word.
#include <charconv>
#include <map>

#include "MediaMetadata/ReplyDecoding.hpp"
#include "MediaMetadata/StreamingAvailability.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "Core/Ascii.hpp"

namespace orlen {

namespace {

// One change row after its type checks. The optional members may be absent without failing the
// reply; decodeChanges decides later which absences cost the row its arrival.
struct ChangeRow {
    std::string changeType;
    std::string showId;
    std::string serviceId;
    std::optional<std::string> serviceName;
    std::optional<std::string> streamingOptionType;
    bool hasAddon = false;
    std::optional<std::string> addonName;
    std::optional<std::int64_t> timestamp;
    std::optional<std::string> link;
};

// One included show, also checked for types only. An empty or absent title is accepted here and
// drops the show's rows later.
struct ShowRow {
    std::optional<std::string> title;
    std::optional<std::string> imdbId;
    std::optional<std::string> tmdbId;
    std::optional<std::int64_t> releaseYear;
    std::optional<std::map<std::string, std::string>> verticalPoster;
};

// Whether the member `key` of an object `depth` containers deep (the reply
// itself is 1) is one read below; `path` holds the member names open at
// depths 1 to 3.
bool readMember(int depth, const std::string& key, const std::string (&path)[4]) {
    // Depth counts arrays as well as objects. In "changes" the array is 2, a row 3 and its service
    // or add-on 4; in "shows" the map of ids is 2, a show 3, its image set 4 and the poster sizes
    // 5.
    auto among = [&](std::initializer_list<std::string_view> names) {
        for (auto n : names)
            if (n == key) return true;
        return false;
    };
    if (depth == 1) return among({"changes", "shows", "hasMore", "nextCursor"});
    if (path[1] == "changes") {
        // Each member changeRowAt reads must be named here. A name left out never reaches the
        // tree, so a required one would fail every row and an optional one would always look
        // absent.
        if (depth == 3)
            return among({"changeType", "itemType", "showId", "showType", "service", "streamingOptionType", "addon",
                          "timestamp", "link"});
        if (depth == 4) return among({"id", "name"});
    } else if (path[1] == "shows") {
        if (depth == 3) return among({"title", "imdbId", "tmdbId", "releaseYear", "imageSet"});
        // Only the image set is thinned out at this depth. Another listed member that is wrongly
        // an object, such as a title, is kept as it came, so that showRowAt still sees the wrong
        // type and fails the reply.
        if (depth == 4) return path[3] != "imageSet" || key == "verticalPoster";
    }
    // Keys with no fixed list land here, among them the show ids at depth 2 and the poster sizes
    // at depth 5.
    return true;
}

// Builds the reply's JSON with only the members read below: whatever else the
// service sends (overviews, cast, the streaming options of every country) is
// only scanned, never built.
class ChangesReplyBuilder final : public json::Value::json_sax_t {
public:
    // The false turns off exceptions for syntax errors: dom_ then reports them by returning false,
    // which stops the parse. dom_ writes straight into `out`, which must outlive the builder.
    explicit ChangesReplyBuilder(json::Value& out) : dom_(out, false) {}

    // In each handler the helper returns true when the event belongs to a skipped value, and the
    // || then keeps it from dom_. True also tells the parser to go on, so a syntax error inside a
    // skipped value is still met and fails the reply.
    bool null() override { return skipped() || dom_.null(); }
    bool boolean(bool v) override { return skipped() || dom_.boolean(v); }
    bool number_integer(number_integer_t v) override { return skipped() || dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) override { return skipped() || dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) override { return skipped() || dom_.number_float(v, s); }
    bool string(string_t& v) override { return skipped() || dom_.string(v); }
    bool binary(binary_t& v) override { return skipped() || dom_.binary(v); }
    bool start_object(std::size_t n) override { return opened() || dom_.start_object(n); }
    bool start_array(std::size_t n) override { return opened() || dom_.start_array(n); }
    bool end_object() override { return closed() || dom_.end_object(); }
    bool end_array() override { return closed() || dom_.end_array(); }
    bool key(string_t& k) override {
        // Keys inside a skipped value must not touch path_, which describes kept containers only.
        if (skipping_) return true;
        if (depth_ >= 1 && depth_ <= 3) path_[depth_] = k;
        // An unwanted key is withheld from dom_ together with its value, whose first event comes
        // next. Passing on one without the other would leave dom_ with a key and no value, or a
        // value and no key.
        if (!readMember(depth_, k, path_)) {
            skipping_ = true;
            nested_ = 0;
            return true;
        }
        return dom_.key(k);
    }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) override {
        return dom_.parse_error(at, token, e);
    }

private:
    // A scalar: the end of a skipped value when it stands alone.
    bool skipped() {
        if (!skipping_) return false;
        // For a skipped "overview": "x" nothing is open, so the string ends the skip. In "cast":
        // ["a", "b"] nested_ is 1 at both strings, and the closing bracket ends it instead.
        if (nested_ == 0) skipping_ = false;
        return true;
    }
    bool opened() {
        if (skipping_) {
            ++nested_;
            return true;
        }
        // Counts kept containers only, so depth_ stands still during a skip and is right again for
        // the next key.
        ++depth_;
        return false;
    }
    bool closed() {
        if (skipping_) {
            // Back at 0, this bracket closes the skipped value itself. The count cannot fall below
            // 0, because a skip starts at a key and the next event is that key's value, never a
            // closing bracket.
            if (--nested_ == 0) skipping_ = false;
            return true;
        }
        --depth_;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json::Value> dom_;
    int depth_ = 0;
    bool skipping_ = false;
    int nested_ = 0;
    // Indexed by depth, so slot 0 stays unused. A slot holds the last key met at its depth until
    // the next one replaces it.
    std::string path_[4];
};

json::Value parseChangesReply(std::string_view body) {
    json::Value value;
    ChangesReplyBuilder builder(value);
    bool parsed = false;
    try {
        // The parse is strict by default: text after the first complete value makes it fail, as an
        // empty body does.
        parsed = json::Value::sax_parse(body.begin(), body.end(), &builder);
    } catch (const json::Value::exception&) {
        // A library exception ends like a false result, because decodeChanges catches
        // reply::DecodeError only.
        parsed = false;
    }
    if (!parsed) throw reply::DecodeError("the data is not valid JSON");
    return value;
}

std::optional<bool> optionalFlag(const json::Value& object, std::string_view key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    // No conversion from 0, 1 or "true": anything but a boolean or null fails the reply.
    if (!it->is_boolean()) throw reply::DecodeError(reply::member(where, key) + ": expected a boolean");
    return it->get<bool>();
}

ChangeRow changeRowAt(const json::Value& value, const std::string& where) {
    reply::requireObject(value, where);
    ChangeRow row;
    row.changeType = reply::requiredString(value, "changeType", where);
    // The result is dropped on purpose. The call is here for its type check, as are those for
    // showType and the add-on's id.
    reply::optionalString(value, "itemType", where);
    row.showId = reply::requiredString(value, "showId", where);
    reply::optionalString(value, "showType", where);
    const json::Value& service = reply::requiredObject(value, "service", where);
    const std::string serviceAt = reply::member(where, "service");
    row.serviceId = reply::requiredString(service, "id", serviceAt);
    row.serviceName = reply::optionalString(service, "name", serviceAt);
    row.streamingOptionType = reply::optionalString(value, "streamingOptionType", where);
    if (const json::Value* addon = reply::optionalObject(value, "addon", where)) {
        const std::string addonAt = reply::member(where, "addon");
        reply::optionalString(*addon, "id", addonAt);
        // Set apart from the name, since an add-on object may come without one.
        row.hasAddon = true;
        row.addonName = reply::optionalString(*addon, "name", addonAt);
    }
    row.timestamp = reply::optionalInt(value, "timestamp", where);
    row.link = reply::optionalString(value, "link", where);
    return row;
}

ShowRow showRowAt(const json::Value& value, const std::string& where) {
    reply::requireObject(value, where);
    ShowRow row;
    row.title = reply::optionalString(value, "title", where);
    row.imdbId = reply::optionalString(value, "imdbId", where);
    row.tmdbId = reply::optionalString(value, "tmdbId", where);
    row.releaseYear = reply::optionalInt(value, "releaseYear", where);
    if (const json::Value* images = reply::optionalObject(value, "imageSet", where)) {
        const std::string imagesAt = reply::member(where, "imageSet");
        if (const json::Value* posters = reply::optionalObject(*images, "verticalPoster", imagesAt)) {
            const std::string postersAt = reply::member(imagesAt, "verticalPoster");
            std::map<std::string, std::string> sizes;
            for (auto& [size, address] : posters->items()) {
                // Every size is checked, not just the one posterChoice will take, and a null
                // address fails here too.
                if (!address.is_string())
                    throw reply::DecodeError(reply::member(postersAt, size) + ": expected a string");
                sizes[size] = address.get<std::string>();
            }
            // An empty poster object gives an empty map, which posterChoice treats like none.
            row.verticalPoster = std::move(sizes);
        }
    }
    return row;
}

// "w240", else the value first in plain character order.
std::optional<std::string> posterChoice(const std::optional<std::map<std::string, std::string>>& sizes) {
    if (!sizes || sizes->empty()) return std::nullopt;
    if (auto it = sizes->find("w240"); it != sizes->end()) return it->second;
    const std::string* smallest = nullptr;
    // Compares the addresses, not the size names: {"w480": "b.jpg", "w720": "a.jpg"} gives
    // "a.jpg".
    for (auto& [size, address] : *sizes)
        if (!smallest || address < *smallest) smallest = &address;
    return *smallest;
}

}  // namespace

std::optional<std::string> StreamingAvailability::webAddress(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto parts = UrlParts::parse(*text);
    if (!parts || !parts->scheme || !parts->hasAuthority || !parts->host || parts->host->empty()) return std::nullopt;
    if (!Ascii::equalIgnoringCase(*parts->scheme, "http") && !Ascii::equalIgnoringCase(*parts->scheme, "https"))
        return std::nullopt;
    // The text goes back exactly as it came; a scheme in capitals passes and stays in capitals.
    return text;
}

std::optional<std::int64_t> StreamingAvailability::tmdbMovieID(const std::optional<std::string>& text) {
    constexpr std::string_view prefix = "movie/";
    if (!text || !text->starts_with(prefix)) return std::nullopt;
    std::string_view rest = std::string_view(*text).substr(prefix.size());
    bool negative = false;
    // One sign is accepted: "movie/+603" gives 603 and "movie/-5" gives -5. The plus must be
    // removed because std::from_chars does not read one.
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // Covers "movie/" as well as a lone sign, as in "movie/-".
    if (rest.empty()) return std::nullopt;
    for (char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    // The digits with their sign, so that the lowest value reads too.
    std::string digits = (negative ? "-" : "") + std::string(rest);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Digits beyond 64 bits give none: "movie/9223372036854775808" is one too high, while the same
    // digits after a minus are the lowest value and read.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Works in two passes: the first reads and checks every row and show, the second builds arrivals.
// A bad row at the end therefore fails the reply before any arrival is made.
StreamingAvailability::Page StreamingAvailability::decodeChanges(std::string_view body) {
    std::vector<ChangeRow> changes;
    std::map<std::string, ShowRow> shows;
    Page page;
    try {
        json::Value value = parseChangesReply(body);
        reply::requireObject(value, "");
        const json::Value& list = reply::requiredArray(value, "changes", "");
        for (std::size_t i = 0; i < list.size(); ++i) changes.push_back(changeRowAt(list[i], reply::element("changes", i)));
        // Without "shows" the map stays empty and each change is dropped below, which gives a page
        // with no arrivals rather than an error.
        if (const json::Value* rows = reply::optionalObject(value, "shows", ""))
            for (auto& [id, row] : rows->items()) shows[id] = showRowAt(row, reply::member("shows", id));
        // A page can say there is more and still hold no arrivals, so an empty list does not mean
        // the last page.
        page.hasMore = optionalFlag(value, "hasMore", "").value_or(false);
        page.nextCursor = reply::optionalString(value, "nextCursor", "");
    } catch (const reply::DecodeError& e) {
        throw Err::decode(e.what());
    }

    for (auto& row : changes) {
        auto kind = streamingChangeKind(row.changeType);
        // These test presence, not value: a timestamp of 0 is kept. A change type other than "new"
        // or "upcoming" drops the row.
        if (!kind || !row.timestamp || !row.streamingOptionType) continue;
        auto access = streamingAccess(*row.streamingOptionType);
        if (!access) continue;
        auto show = shows.find(row.showId);
        if (show == shows.end() || !show->second.title || show->second.title->empty()) continue;
        Arrival a;
        a.showID = row.showId;
        a.title = *show->second.title;
        a.year = show->second.releaseYear;
        a.imdbID = show->second.imdbId;
        a.tmdbMovieID = tmdbMovieID(show->second.tmdbId);
        a.serviceID = row.serviceId;
        // An unnamed service shows its id, so "prime" would appear in the label.
        a.serviceName = row.serviceName.value_or(row.serviceId);
        // A service outside the channel table keeps its arrival, just without a channel.
        a.channelID = channelForService(row.serviceId);
        a.access = *access;
        // An add-on sent with another access kind, say "rent", is ignored; its name would
        // otherwise enter the arrival's id.
        if (*access == Access::addon && row.hasAddon) a.addonName = row.addonName;
        a.kind = *kind;
        a.timestamp = *row.timestamp;
        a.link = webAddress(row.link);
        // The choice comes before the address check: if the chosen poster is no web address, the
        // arrival has none and the other sizes are not tried.
        a.posterURL = webAddress(posterChoice(show->second.verticalPoster));
        page.arrivals.push_back(std::move(a));
    }
    return page;
}

}  // namespace orlen
