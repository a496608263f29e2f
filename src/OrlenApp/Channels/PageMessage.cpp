/*
 * Turns the JSON a page posts into a typed PageMessage and formats text for one-line records.
 * decode() starts from an ignored message and sets the kind only once the action is known, so an
 * early return or an unknown action leaves it ignored. It keeps texts as they came; capping and
 * escaping happen in oneLine(), which keyEventLine() applies to both of its fields.
 */
#include "Channels/PageMessage.hpp"

#include <cmath>
#include <ctime>

namespace orlen {

namespace {
// The type is checked before get(), which would throw on a mismatch; a number or null under `key`
// gives the fallback.
std::string textOr(const nlohmann::json& body, const char* key, const std::string& fallback) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : fallback;
}
}  // namespace

PageMessage PageMessage::decode(const nlohmann::json& body) {
    PageMessage m;
    if (!body.is_object()) return m;
    auto action = body.find("action");
    if (action == body.end() || !action->is_string()) return m;
    const std::string& name = action->get_ref<const std::string&>();
    if (name == "rate") {
        m.kind = Kind::rate;
        auto v = body.find("value");
        if (v != body.end() && v->is_number()) {
            m.rate = v->get<double>();
            m.rateFinite = std::isfinite(m.rate);
        }
    } else if (name == "osd") {
        m.kind = Kind::osd;
        m.text = textOr(body, "text", "");
    } else if (name == "watching") {
        auto t = body.find("title"), u = body.find("url");
        // Both fields are checked before the kind is set, so a half-filled message stays ignored.
        if (t == body.end() || u == body.end() || !t->is_string() || !u->is_string()) return m;
        m.kind = Kind::watching;
        m.title = t->get<std::string>();
        m.url = u->get<std::string>();
    } else if (name == "fullscreen") {
        m.kind = Kind::fullscreen;
        auto on = body.find("on");
        // Only a JSON true counts; 1 or "true" reads as off.
        m.on = on != body.end() && on->is_boolean() && on->get<bool>();
    } else if (name == "doubletoggle") {
        m.kind = Kind::doubletoggle;
        m.host = textOr(body, "host", "?");
        m.ring = textOr(body, "ring", "[]");
    } else if (name == "log") {
        m.kind = Kind::log;
        m.text = textOr(body, "text", "");
    }
    return m;
}

std::string PageMessage::oneLine(std::string_view text, std::size_t cap) {
    std::string_view kept = text;
    if (kept.size() > cap) {
        // With a cap of 4 and "abc€", the euro sign takes bytes 3 to 5. Byte 4 is a continuation
        // byte, so `end` steps back to 3 and "abc" is kept. Reading text[end] is in range because
        // the text is longer than the cap.
        std::size_t end = cap;
        // Never end inside a UTF-8 sequence.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        kept = text.substr(0, end);
    }
    std::string out;
    out.reserve(kept.size());
    for (char c : kept) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string PageMessage::isoTime(double secondsSince1970) {
    // Rounds down rather than towards zero, so -0.5 falls in the last second of 1969 and not in
    // the first of 1970.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string PageMessage::keyEventLine(double secondsSince1970, std::string_view host, std::string_view ring) {
    return isoTime(secondsSince1970) + " host=" + oneLine(host) + " ring=" + oneLine(ring) + "\n";
}

}  // namespace orlen
