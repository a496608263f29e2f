/*
 * Writes the SOAP requests for Sonos speakers and reads their answers, as plain text work without
 * network access or stored state. A builder returns a Call with path, service, action and
 * arguments; envelope() and soapAction() turn that same Call into the body and the header, which
 * therefore agree. Answers are searched with time-limited patterns instead of an XML parser, and
 * whatever does not match gives none or an empty list. The URL rewriting at the end makes a
 * loopback address usable from a speaker.
 */
#include "RoomDevices/SonosSoap.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>
#include <charconv>

#include "ChannelKeys/UrlParts.hpp"
#include "ChannelKeys/XmlText.hpp"
#include "I18n/TimedRegex.hpp"

namespace orlen {

namespace {

constexpr std::string_view instance = "<InstanceID>0</InstanceID>";
// RenderingControl actions name a channel besides the instance; AVTransport actions take the
// instance alone.
constexpr std::string_view master = "<InstanceID>0</InstanceID><Channel>Master</Channel>";
constexpr std::string_view transportPath = "/MediaRenderer/AVTransport/Control";
constexpr std::string_view renderingPath = "/MediaRenderer/RenderingControl/Control";

SonosSoap::Call transport(std::string action, std::string arguments) {
    return {std::string(transportPath), std::string(SonosSoap::avTransport), std::move(action), std::move(arguments)};
}

// Matching text from speakers: "." takes line breaks, and a match that runs
// past its limit counts as none.
std::optional<unicode::TimedRegex> pattern(const std::string& text) {
    unicode::TimedRegex::Options options;
    options.dotMatchesAll = true;
    options.timeLimit = 1000;
    return unicode::TimedRegex::compile(text, options);
}

// None covers a pattern that does not compile, no match and an unset group. A group that matched
// nothing between its tags is still a match and gives an empty string.
std::optional<std::string> firstGroup(std::string_view answer, const std::string& text) {
    auto re = pattern(text);
    if (!re) return std::nullopt;
    auto m = re->match(answer);
    if (!m || m->groups.size() < 2 || !m->groups[1]) return std::nullopt;
    return std::string(m->text(answer, 1));
}

}  // namespace

SonosSoap::Call SonosSoap::zoneGroupState() {
    return {"/ZoneGroupTopology/Control", std::string(zoneGroupTopology), "GetZoneGroupState", ""};
}

// The metadata is itself XML and travels as text inside an element, so it is escaped as a whole. A
// title "A & B" is "A &amp; B" within the record from didl() and "A &amp;amp; B" in the request;
// the speaker undoes one layer at each level.
SonosSoap::Call SonosSoap::setTransportURI(std::string_view url, std::string_view metadata) {
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    return transport("SetAVTransportURI", std::string(instance) + "<CurrentURI>" + escape(url) + "</CurrentURI>" +
                                              "<CurrentURIMetaData>" + escape(metadata) + "</CurrentURIMetaData>");
ORLEN_STRING_COPY_ALARMS_ON
}

// g++ 12 misreads the standard library's inlined string copy in this
// concatenation as writing past its buffer (a known false alarm of its
// bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
SonosSoap::Call SonosSoap::play() { return transport("Play", std::string(instance) + "<Speed>1</Speed>"); }
ORLEN_STRING_COPY_ALARMS_ON
SonosSoap::Call SonosSoap::pause() { return transport("Pause", std::string(instance)); }
SonosSoap::Call SonosSoap::skip(bool forward) { return transport(forward ? "Next" : "Previous", std::string(instance)); }
SonosSoap::Call SonosSoap::stop() { return transport("Stop", std::string(instance)); }
SonosSoap::Call SonosSoap::transportInfo() { return transport("GetTransportInfo", std::string(instance)); }
SonosSoap::Call SonosSoap::positionInfo() { return transport("GetPositionInfo", std::string(instance)); }

SonosSoap::Call SonosSoap::getVolume() {
    return {std::string(renderingPath), std::string(renderingControl), "GetVolume", std::string(master)};
}

// The level is clamped to 0 through 100 before it is written: 130 is sent as 100 and -5 as 0.
SonosSoap::Call SonosSoap::setVolume(long long level) {
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    return {std::string(renderingPath), std::string(renderingControl), "SetVolume",
            std::string(master) + "<DesiredVolume>" + std::to_string(std::clamp(level, 0LL, 100LL)) +
                "</DesiredVolume>"};
ORLEN_STRING_COPY_ALARMS_ON
}

// The arguments go in as they stand, so a builder must escape outside text before it puts it into
// a Call.
std::string SonosSoap::envelope(const Call& call) {
    return "<?xml version=\"1.0\"?>"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
           "<s:Body><u:" +
           call.action + " xmlns:u=\"" + call.service + "\">" + call.arguments + "</u:" + call.action +
           "></s:Body></s:Envelope>";
}

// The double quotes are part of the header value, as SOAP 1.1 has it: "service#Pause" including
// the quotes.
std::string SonosSoap::soapAction(const Call& call) { return "\"" + call.service + "#" + call.action + "\""; }

std::string SonosSoap::escape(std::string_view text) { return XmlText::escape(text); }

std::string SonosSoap::decodeEntities(std::string_view text) { return XmlText::decodeOnce(text); }

std::string SonosSoap::didl(std::string_view title, std::string_view url) {
    return "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
           "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">"
           "<item id=\"orlen\" parentID=\"-1\" restricted=\"1\">"
           "<dc:title>" +
           escape(title) +
           "</dc:title>"
           "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
           "<res protocolInfo=\"http-get:*:audio/mpeg:*\">" +
           escape(url) + "</res></item></DIDL-Lite>";
}

// The topology arrives as escaped XML inside the SOAP answer, so one decoding has to come before
// the patterns can see any tags. Each group contributes at most its coordinator, since that
// speaker controls playback for the whole group.
std::vector<SonosSoap::Room> SonosSoap::rooms(std::string_view answer, std::uint16_t speakerPort) {
    const std::string text = decodeEntities(answer);
    auto groups = pattern(R"re(<ZoneGroup Coordinator="([^"]+)" ID="[^"]*">(.*?)</ZoneGroup>)re");
    // The groups are UUID, address, ZoneName and the attributes after it. The pattern relies on
    // this attribute order and on the given port in Location; a member that differs is passed
    // over. [^>]* keeps a match within one tag.
    auto members = pattern(R"re(<ZoneGroupMember UUID="([^"]+)"[^>]*Location="http://([0-9.]+):)re" +
                           std::to_string(speakerPort) + R"re([^"]*"[^>]*ZoneName="([^"]*)"([^>]*)>)re");
    std::vector<Room> found;
    if (!groups || !members) return found;
    for (std::size_t at = 0; at <= text.size();) {
        auto group = groups->match(text, at);
        if (!group) break;
        // Moves on by at least one character, so even an empty match could not hold the loop in
        // place.
        at = std::max(group->whole().end, at + 1);
        std::string_view coordinator = group->text(text, 1);
        std::string_view body = group->text(text, 2);
        for (std::size_t m = 0; m <= body.size();) {
            auto member = members->match(body, m);
            if (!member) break;
            m = std::max(member->whole().end, m + 1);
            // In a group of three speakers the two that follow are dropped here, and the group
            // appears under its coordinator's name and address.
            if (member->text(body, 1) != coordinator) continue;
            // Group 4 holds only what follows ZoneName, so the mark is looked for there and
            // nowhere else in the tag.
            if (member->text(body, 4).find("Invisible=\"1\"") != std::string_view::npos) continue;
            // The name was escaped once more as an attribute of the inner XML: "Den &amp;amp; Bar"
            // became "Den &amp; Bar" with the first decoding and becomes "Den & Bar" here.
            found.push_back({decodeEntities(member->text(body, 3)), std::string(member->text(body, 2))});
        }
    }
    // Names compare by bytes, so "Zoo" comes before "attic"; rooms of the same name keep the order
    // of the answer.
    std::stable_sort(found.begin(), found.end(), [](const Room& a, const Room& b) { return a.name < b.name; });
    return found;
}

std::optional<std::string> SonosSoap::transportState(std::string_view answer) {
    return firstGroup(answer, "<CurrentTransportState>([^<]*)</CurrentTransportState>");
}

std::optional<long long> SonosSoap::volume(std::string_view answer) {
    auto digits = firstGroup(answer, "<CurrentVolume>([0-9]+)</CurrentVolume>");
    if (!digits) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
    // Digits too large for long long give none instead of a wrapped number. A value above 100 is
    // passed on as read.
    if (ec != std::errc{} || end != digits->data() + digits->size()) return std::nullopt;
    return value;
}

std::optional<std::string> SonosSoap::reachableURL(std::string_view url, const std::optional<std::string>& lan) {
    auto parts = UrlParts::parse(url);
    if (!parts || !parts->scheme || !parts->scheme->starts_with("http")) return std::nullopt;
    if (!parts->hasAuthority || !parts->host || parts->host->empty()) return std::nullopt;
    const std::string& host = *parts->host;
    if (host != "127.0.0.1" && host != "localhost" && host != "::1" && host != "0.0.0.0") return std::string(url);
    // Without a network address there is nothing a speaker could fetch from, so the answer is none
    // and not the loopback URL.
    if (!lan) return std::nullopt;
    std::string out = *parts->scheme + "://";
    // Only the host changes: user, password, port, path, query and fragment are put back with
    // their separators, each only where the original had it.
    if (parts->user) out += *parts->user + (parts->password ? ":" + *parts->password : "") + "@";
    out += *lan;
    if (parts->port) out += ":" + std::to_string(*parts->port);
    out += parts->path;
    if (parts->query) out += "?" + *parts->query;
    if (parts->fragment) out += "#" + *parts->fragment;
    // The assembled text is parsed again, so a result that is no valid URL comes back as none.
    if (!UrlParts::parse(out)) return std::nullopt;
    return out;
}

}  // namespace orlen
