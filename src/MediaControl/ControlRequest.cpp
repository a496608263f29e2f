/*
 * Converts control commands between JSON and a typed variant, and describes them for people and
 * logs. fromJson checks version, id and command word in that order, then commandFor reads and
 * checks the members that word needs. Two kinds of failure leave it: ShapeError for a body or
 * member of the wrong JSON type, ControlError for a value the protocol refuses. toJson writes the
 * same member names back, so a new command needs a branch in commandFor, name(), words(), toJson
 * and redactedDescription.
 */
#include "MediaControl/ControlRequest.hpp"

#include "Core/Overloaded.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlJsonReader.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/ControlText.hpp"
#include "MediaControl/ControlVocabulary.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;
using C = ControlRequest::Command;

// The command's members by the shared member rules; a value of the wrong
// type is a ShapeError, which the codec reports as unreadable JSON.
template <class T> std::optional<T> checked(const ControlJsonReader& r, std::optional<T> value, const char* key) {
    // `r` is a reference and the callers read the member in the argument list, so its flag is
    // already up to date here. An absent or null member leaves ok true and passes through as
    // nullopt; {"by":"5"} read as an integer throws.
    if (!r.ok) throw ControlRequest::ShapeError(std::string("\"") + key + "\" has the wrong JSON type");
    return value;
}

std::optional<std::int64_t> optionalInt(const Json& object, const char* key) {
    ControlJsonReader r(object);
    return checked(r, r.integer(key), key);
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
    ControlJsonReader r(object);
    return checked(r, r.string(key), key);
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
    ControlJsonReader r(object);
    return checked(r, r.boolean(key), key);
}

// Compares against both ends instead of taking an absolute value, which would overflow for the
// most negative integer.
bool within(std::int64_t value, std::int64_t bound) { return value >= -bound && value <= bound; }

// A word of `words` under "text", else malformedRequest("text").
std::string wordUnderText(const Json& object, const ControlWordSet& words) {
    // Missing, empty and unlisted words all give the same refusal. The accepted set is the
    // caller's, so "nav", "openSurface" and "click" share this check and differ only in their
    // lists.
    auto text = optionalString(object, "text");
    if (!text || text->empty() || !words.contains(*text)) throw ControlError::malformedRequest("text");
    return *text;
}

// Reads the movement for both "pointer" and "scroll", so the two share one bound. Both members are
// required, and a missing or out-of-range value of either is reported under the detail "dx".
C::Pointer deltas(const Json& object) {
    auto dx = optionalInt(object, "dx");
    auto dy = optionalInt(object, "dy");
    if (!dx || !dy || !within(*dx, ControlPointer::maxDelta) || !within(*dy, ControlPointer::maxDelta))
        throw ControlError::malformedRequest("dx");
    return {*dx, *dy};
}

C::Device device(const Json& object) {
    auto target = optionalString(object, "target");
    if (!target || !ControlDevice::isWellFormedTarget(*target)) throw ControlError::malformedRequest("target");
    auto action = optionalString(object, "action");
    if (!action || !ControlDevice::actions().contains(*action)) throw ControlError::malformedRequest("action");
    auto by = optionalInt(object, "by");
    // "volume" needs a non-zero step within the bound, and other actions must carry no step at
    // all. So "volume" with by 0 is refused, and so is another action with by 5; a null "by"
    // counts as absent.
    bool stepOk = *action == "volume" ? (by && *by != 0 && within(*by, ControlDevice::maxVolumeStep)) : !by;
    if (!stepOk) throw ControlError::malformedRequest("by");
    return {*target, *action, by};
}

// Matches the word exactly, case included, and throws rather than return a partly filled command.
// Members that a command does not use are ignored.
C commandFor(const std::string& word, const Json& object) {
    if (word == "playPause") return C::PlayPause{};
    if (word == "state") return C::State{};
    if (word == "sidebar") return C::Sidebar{};
    if (word == "seek") {
        auto by = optionalInt(object, "by");
        // Only presence is checked: any 64-bit value is accepted, and a negative one means
        // backwards, as words() shows.
        if (!by) throw ControlError::malformedRequest("by");
        return C::Seek{*by};
    }
    if (word == "openChannel") {
        auto channel = optionalString(object, "channel");
        if (!channel || channel->empty()) throw ControlError::malformedRequest("channel");
        // The limit is on user-perceived characters, not bytes, and the same count goes into the
        // error's payload.
        auto count = ControlText::characterCount(*channel);
        if (count > ControlLimits::maxChannelCharacters) throw ControlError::channelTooLong(count);
        return C::OpenChannel{*channel};
    }
    // "on" may be absent, and that is kept as a third state, which redactedDescription prints as
    // "toggle".
    if (word == "television") return C::Television{optionalBool(object, "on")};
    if (word == "nav") return C::Nav{wordUnderText(object, ControlNav::directions())};
    if (word == "openSurface") return C::OpenSurface{wordUnderText(object, ControlSurface::names())};
    if (word == "pointer") return deltas(object);
    if (word == "scroll") {
        auto d = deltas(object);
        return C::Scroll{d.dx, d.dy};
    }
    if (word == "click") return C::Click{wordUnderText(object, ControlPointer::buttons())};
    if (word == "siriRemote") {
        auto action = optionalString(object, "action");
        if (!action || !ControlSiriRemote::actions().contains(*action)) throw ControlError::malformedRequest("action");
        auto op = optionalString(object, "op");
        // Parsed only to check the form; the command keeps the text as it was received.
        if (!op || !Uuid::parse(*op)) throw ControlError::malformedRequest("op");
        return C::SiriRemote{*action, *op};
    }
    if (word == "device") return device(object);
    if (word == "text") {
        auto text = optionalString(object, "text");
        // Unlike a channel id, an empty text is accepted; only an absent one is refused.
        if (!text) throw ControlError::malformedRequest("text");
        auto count = ControlText::characterCount(*text);
        if (count > ControlLimits::maxTextCharacters) throw ControlError::textTooLong(count);
        return C::Text{*text};
    }
    throw ControlError::unknownCommand(word);
}

// The size of a signed number without overflowing at the most negative value.
std::string magnitude(std::int64_t n) {
    // Unsigned arithmetic wraps by definition. For -5 the cast gives 2^64 - 5 and the subtraction
    // gives 5; for the lowest value, -2^63, the result is 9223372036854775808, which a signed
    // negation could not hold.
    std::uint64_t m = n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return std::to_string(m);
}

std::string pair(std::int64_t a, std::int64_t b) { return std::to_string(a) + "," + std::to_string(b); }

}  // namespace

// The variant index picks the name, so the list must follow the order of Case's alternatives. The
// static_assert compares only the counts; two swapped names would compile and send the wrong
// "cmd". The spellings must also match those in commandFor.
std::string C::name() const {
    static constexpr const char* names[] = {"seek",  "openChannel", "text",       "television", "nav",
                                            "openSurface", "pointer", "click", "scroll",     "siriRemote",
                                            "device", "playPause",   "state", "sidebar"};
    static_assert(std::size(names) == std::variant_size_v<Case>);
    return names[value.index()];
}

// A short phrase for people: a seek of -10 gives "back 10 s" and one of 0 gives "forward 0 s". A
// text command yields only "text", without what was typed.
std::string C::words() const {
    return std::visit(
        Overloaded{
            [](const Seek& c) { return c.by >= 0 ? "forward " + std::to_string(c.by) + " s" : "back " + magnitude(c.by) + " s"; },
            [](const OpenChannel& c) { return "open " + c.channel; },
            [](const Text&) { return std::string("text"); },
            [](const Television& c) {
                return std::string(!c.on ? "television" : *c.on ? "television on" : "television off");
            },
            [](const Nav& c) { return "nav " + c.direction; },
            [](const OpenSurface& c) { return "open " + c.name; },
            [](const Pointer& c) { return "pointer " + pair(c.dx, c.dy); },
            [](const Click& c) { return "click " + c.button; },
            [](const Scroll& c) { return "scroll " + pair(c.dx, c.dy); },
            [](const SiriRemote& c) { return "siri remote " + c.action; },
            [](const Device& c) {
                std::string out = "device " + c.action;
                // to_string writes a minus but no plus, so the plus is added for steps upwards:
                // "device volume +3" against "device volume -3".
                if (c.by) out += std::string(" ") + (*c.by >= 1 ? "+" : "") + std::to_string(*c.by);
                return out;
            },
            [](const PlayPause&) { return std::string("play/pause"); },
            [](const State&) { return std::string("state"); },
            [](const Sidebar&) { return std::string("sidebar"); },
        },
        value);
}

// Takes the command as given; the range and word checks run only when a request is read by
// fromJson.
ControlRequest ControlRequest::fresh(Command cmd) {
    return ControlRequest{Uuid::random(), ControlLimits::version, std::move(cmd)};
}

ControlRequest ControlRequest::fromJson(const Json& object) {
    if (!object.is_object()) throw ShapeError("the body is not a JSON object");
    // Checked before id and cmd, so a request of another version is reported as such even if its
    // other members are unusable. An absent "v" is accepted and treated as the current version.
    if (auto v = optionalInt(object, "v"); v && *v != ControlLimits::version) throw ControlError::unsupportedVersion(*v);
    auto idText = optionalString(object, "id");
    // A missing id and one that is no UUID both end up as nullopt and get the same refusal.
    auto id = idText ? Uuid::parse(*idText) : std::nullopt;
    if (!id) throw ControlError::malformedRequest("id");
    auto word = optionalString(object, "cmd");
    if (!word) throw ControlError::malformedRequest("cmd");
    return ControlRequest{*id, ControlLimits::version, commandFor(*word, object)};
}

// Writes the members under the names commandFor reads. The typed text is included in full, so this
// output is for sending; redactedDescription is the form for logs.
Json ControlRequest::toJson() const {
    Json out = Json::object();
    out["id"] = id.text();
    out["v"] = v;
    out["cmd"] = cmd.name();
    std::visit(Overloaded{
                   [&](const C::Seek& c) { out["by"] = c.by; },
                   [&](const C::OpenChannel& c) { out["channel"] = c.channel; },
                   [&](const C::Text& c) { out["text"] = c.text; },
                   [&](const C::Television& c) {
                       // Left out when unset, because an absent "on" is how fromJson recognises
                       // the third state; writing false would turn it into "off".
                       if (c.on) out["on"] = *c.on;
                   },
                   [&](const C::Nav& c) { out["text"] = c.direction; },
                   [&](const C::OpenSurface& c) { out["text"] = c.name; },
                   [&](const C::Pointer& c) {
                       out["dx"] = c.dx;
                       out["dy"] = c.dy;
                   },
                   [&](const C::Click& c) { out["text"] = c.button; },
                   [&](const C::Scroll& c) {
                       out["dx"] = c.dx;
                       out["dy"] = c.dy;
                   },
                   [&](const C::SiriRemote& c) {
                       out["action"] = c.action;
                       out["op"] = c.op;
                   },
                   [&](const C::Device& c) {
                       out["target"] = c.target;
                       out["action"] = c.action;
                       // Omitted when unset, since device() refuses a step on actions other than
                       // "volume".
                       if (c.by) out["by"] = *c.by;
                   },
                   [](const C::PlayPause&) {},
                   [](const C::State&) {},
                   [](const C::Sidebar&) {},
               },
               cmd.value);
    return out;
}

// Builds one line with id, version and command. Typed text is replaced by its length, e.g. " text
// len=5 <redacted>", while other values such as channel ids and device targets appear as they are.
std::string ControlRequest::redactedDescription() const {
    std::string head = "ControlRequest(" + id.text() + " v" + std::to_string(v);
    std::string tail = std::visit(
        Overloaded{
            [](const C::Seek& c) { return " seek by=" + std::to_string(c.by); },
            [](const C::OpenChannel& c) { return " openChannel=" + c.channel; },
            [](const C::Text& c) {
                return " text len=" + std::to_string(ControlText::characterCount(c.text)) + " <redacted>";
            },
            [](const C::Television& c) {
                return std::string(" television on=") + (!c.on ? "toggle" : *c.on ? "true" : "false");
            },
            [](const C::Nav& c) { return " nav " + c.direction; },
            [](const C::OpenSurface& c) { return " openSurface " + c.name; },
            [](const C::SiriRemote& c) { return " siriRemote " + c.action + " op=" + c.op; },
            [this](const C::Device& c) { return " " + cmd.words() + " target=" + c.target; },
            [this](const C::Pointer&) { return " " + cmd.words(); },
            [this](const C::Click&) { return " " + cmd.words(); },
            [this](const C::Scroll&) { return " " + cmd.words(); },
            [](const C::PlayPause&) { return std::string(" playPause"); },
            [](const C::State&) { return std::string(" state"); },
            [](const C::Sidebar&) { return std::string(" sidebar"); },
        },
        cmd.value);
    return head + tail + ")";
}

}  // namespace orlen
