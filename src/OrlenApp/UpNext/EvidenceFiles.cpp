/*
 * Writes evidence records and pending ticks as JSON text and reads them back. Reading is all or
 * nothing: the small readers return nothing for a value of the wrong type, and each caller passes
 * that on, so one bad value rejects the whole text and no half-filled result comes out. Members
 * with other names are ignored.
 */
#include "UpNext/EvidenceFiles.hpp"

#include "Core/Json.hpp"

namespace orlen {

namespace {

using json::Value;

// `read` turns one value into an optional T, and the first failure drops the whole map. An empty
// object gives an empty map, which is not a failure. T cannot be deduced, so callers name it.
template <class T, class Read>
std::optional<std::map<std::string, T>> mapOf(const Value& object, Read read) {
    if (!object.is_object()) return std::nullopt;
    std::map<std::string, T> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto value = read(it.value());
        if (!value) return std::nullopt;
        out.emplace(it.key(), std::move(*value));
    }
    return out;
}

std::optional<std::string> text(const Value& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<double> number(const Value& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

std::optional<std::vector<std::string>> texts(const Value& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The pointer leads into `object` and is good only as long as that lives unchanged. Null means the
// key is missing; a member holding a JSON null still gives a pointer.
const Value* member(const Value& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string EvidenceRecord::encode() const {
    Value out = {{"days", days}, {"seconds", seconds}, {"urls", urls}, {"dismissed", dismissed}};
    // Left out when unset, while an empty map is written as an empty object, so decode can tell
    // the two apart.
    if (autoTried) out["autoTried"] = *autoTried;
    return json::write(out);
}

std::optional<EvidenceRecord> EvidenceRecord::decode(std::string_view bytes) {
    auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const Value* days = member(*parsed, "days");
    const Value* seconds = member(*parsed, "seconds");
    const Value* urls = member(*parsed, "urls");
    const Value* dismissed = member(*parsed, "dismissed");
    if (!days || !seconds || !urls || !dismissed) return std::nullopt;
    EvidenceRecord record;
    auto d = mapOf<std::vector<std::string>>(*days, texts);
    // Two levels: {"a": {"b": 90}} gives seconds["a"]["b"] == 90. A text in place of the 90 fails
    // the inner map, then the outer one, then the record.
    auto s = mapOf<std::map<std::string, double>>(*seconds, [](const Value& v) { return mapOf<double>(v, number); });
    auto u = mapOf<std::string>(*urls, text);
    auto gone = texts(*dismissed);
    if (!d || !s || !u || !gone) return std::nullopt;
    record.days = std::move(*d);
    record.seconds = std::move(*s);
    record.urls = std::move(*u);
    record.dismissed = std::move(*gone);
    // The one optional member: missing or null leaves it unset, but any other value that is not an
    // object of texts rejects the record.
    if (const Value* tried = member(*parsed, "autoTried"); tried && !tried->is_null()) {
        record.autoTried = mapOf<std::string>(*tried, text);
        if (!record.autoTried) return std::nullopt;
    }
    return record;
}

std::string PendingTick::encode(const std::vector<PendingTick>& ticks) {
    Value list = Value::array();
    for (const auto& t : ticks)
        list.push_back({{"channel", t.channel}, {"title", t.title}, {"day", t.day}, {"seconds", t.seconds}});
    return json::write(list);
}

// An empty array decodes to an empty list, which callers can tell from the nullopt of unreadable
// text.
std::optional<std::vector<PendingTick>> PendingTick::decode(std::string_view bytes) {
    auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<PendingTick> ticks;
    for (const auto& item : *parsed) {
        if (!item.is_object()) return std::nullopt;
        const Value* channel = member(item, "channel");
        const Value* title = member(item, "title");
        const Value* day = member(item, "day");
        const Value* seconds = member(item, "seconds");
        if (!channel || !title || !day || !seconds) return std::nullopt;
        auto c = text(*channel), t = text(*title), d = text(*day);
        auto s = number(*seconds);
        if (!c || !t || !d || !s) return std::nullopt;
        // Filled by position, so the order must stay channel, title, day, seconds: the first three
        // are all strings, and a swap would still compile.
        ticks.push_back({std::move(*c), std::move(*t), std::move(*d), *s});
    }
    return ticks;
}

}  // namespace orlen
