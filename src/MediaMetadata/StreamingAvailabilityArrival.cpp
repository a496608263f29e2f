/*
 * Converts an arrival and its two enumerations to text and JSON and back. toJSON writes the
 * enumerations with rawValue, and fromJSON reads them with streamingAccess and
 * streamingChangeKind, so each pair of functions must agree on its texts. The access kinds share
 * one table for both directions, while the change kinds spell their two texts once in each
 * function. fromJSON lets the first member that does not read end the whole call with an
 * exception, so a caller gets a full arrival or none. No state is kept between calls.
 */
#include "MediaMetadata/StreamingAvailabilityArrival.hpp"

#include <array>
#include <utility>

#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

namespace {

// A new access kind needs a row here and a case in accessLabel. Without the row rawValue gives an
// empty text, which fromJSON then refuses as unknown.
constexpr std::array<std::pair<StreamingAvailabilityAccess, std::string_view>, 5> accessTexts{{
    {StreamingAvailabilityAccess::subscription, "subscription"},
    {StreamingAvailabilityAccess::free, "free"},
    {StreamingAvailabilityAccess::addon, "addon"},
    {StreamingAvailabilityAccess::rent, "rent"},
    {StreamingAvailabilityAccess::buy, "buy"},
}};

// An empty string counts as a value and is written; only none leaves the key out.
void putArrivalText(json::Value& out, const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
}

void putArrivalInt(json::Value& out, const char* key, const std::optional<std::int64_t>& value) {
    if (value) out[key] = *value;
}

// A member holding one of the raw texts `parse` knows.
template <class Parse>
auto arrivalEnumMember(const json::Value& object, const char* key, const std::string& where, Parse parse) {
    std::string raw = reply::requiredString(object, key, where);
    auto value = parse(raw);
    // The match is exact: "rent" reads, "Rent" throws. The message quotes the refused text after
    // the member's place.
    if (!value) throw reply::DecodeError(reply::member(where, key) + ": \"" + raw + "\" is not a known value");
    return *value;
}

}  // namespace

std::string_view rawValue(StreamingAvailabilityAccess access) {
    for (auto& [value, text] : accessTexts)
        if (value == access) return text;
    return {};
}

std::optional<StreamingAvailabilityAccess> streamingAccess(std::string_view raw) {
    for (auto& [value, text] : accessTexts)
        if (text == raw) return value;
    return std::nullopt;
}

std::string_view rawValue(StreamingAvailabilityChangeKind kind) {
    // Whatever is not upcoming is written as "new", so a third kind would be stored as "new"
    // without an error until it gets its own text here.
    return kind == StreamingAvailabilityChangeKind::upcoming ? "upcoming" : "new";
}

std::optional<StreamingAvailabilityChangeKind> streamingChangeKind(std::string_view raw) {
    if (raw == "upcoming") return StreamingAvailabilityChangeKind::upcoming;
    if (raw == "new") return StreamingAvailabilityChangeKind::new_;
    return std::nullopt;
}

bool isIncluded(StreamingAvailabilityAccess access) {
    return access == StreamingAvailabilityAccess::subscription || access == StreamingAvailabilityAccess::free;
}

std::string StreamingAvailabilityArrival::id() const {
    // An absent add-on leaves its slot empty but keeps the bar, as in
    // "12|netflix|subscription||1700000000". The change kind and the title are not part of the id,
    // so two arrivals that differ only in those share one.
    return showID + "|" + serviceID + "|" + std::string(rawValue(access)) + "|" + addonName.value_or("") + "|" +
           std::to_string(timestamp);
}

std::string StreamingAvailabilityArrival::accessLabel() const {
    switch (access) {
        case Access::subscription: return "Included with " + serviceName;
        case Access::free: return "Free on " + serviceName;
        // An add-on without a name reads "With an add-on on Prime Video".
        case Access::addon: return "With " + addonName.value_or("an add-on") + " on " + serviceName;
        case Access::rent: return "Rent on " + serviceName;
        case Access::buy: return "Buy on " + serviceName;
    }
    // Reached only by a value outside the five enumerators, as each of them returns above.
    return {};
}

json::Value StreamingAvailabilityArrival::toJSON() const {
    json::Value out = json::Value::object();
    out["showID"] = showID;
    out["title"] = title;
    putArrivalInt(out, "year", year);
    putArrivalText(out, "imdbID", imdbID);
    putArrivalInt(out, "tmdbMovieID", tmdbMovieID);
    out["serviceID"] = serviceID;
    out["serviceName"] = serviceName;
    putArrivalText(out, "channelID", channelID);
    out["access"] = rawValue(access);
    putArrivalText(out, "addonName", addonName);
    out["kind"] = rawValue(kind);
    out["timestamp"] = timestamp;
    putArrivalText(out, "link", link);
    putArrivalText(out, "posterURL", posterURL);
    return out;
}

StreamingAvailabilityArrival StreamingAvailabilityArrival::fromJSON(const json::Value& value) {
    const std::string where = "arrival";
    reply::requireObject(value, where);
    StreamingAvailabilityArrival a;
    a.showID = reply::requiredString(value, "showID", where);
    a.title = reply::requiredString(value, "title", where);
    a.year = reply::optionalInt(value, "year", where);
    a.imdbID = reply::optionalString(value, "imdbID", where);
    a.tmdbMovieID = reply::optionalInt(value, "tmdbMovieID", where);
    a.serviceID = reply::requiredString(value, "serviceID", where);
    a.serviceName = reply::requiredString(value, "serviceName", where);
    a.channelID = reply::optionalString(value, "channelID", where);
    a.access = arrivalEnumMember(value, "access", where, streamingAccess);
    a.addonName = reply::optionalString(value, "addonName", where);
    a.kind = arrivalEnumMember(value, "kind", where, streamingChangeKind);
    a.timestamp = reply::requiredInt(value, "timestamp", where);
    a.link = reply::optionalString(value, "link", where);
    a.posterURL = reply::optionalString(value, "posterURL", where);
    return a;
}

}  // namespace orlen
