/*
 * Reads and writes the relay's two kinds of frame as JSON text and decides which control routes
 * may pass through the relay. Text that is not a JSON object, or lacks a needed member, gives an
 * empty result.
 */
#include "MediaControl/RelayFrames.hpp"

#include "Core/Json.hpp"
#include "MediaControl/ControlJsonReader.hpp"

namespace orlen {
namespace {

std::optional<nlohmann::json> parseObject(std::string_view text) {
    auto value = json::parse(text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<RelayInbound> RelayInbound::fromJson(std::string_view text) {
    auto value = parseObject(text);
    if (!value) return std::nullopt;
    ControlJsonReader reader(*value);
    auto id = reader.string("id");
    auto sealed = reader.string("sealed");
    if (!reader.ok || !id || !sealed) return std::nullopt;
    return RelayInbound{*id, *sealed};
}

std::string RelayInbound::json() const {
    nlohmann::ordered_json o;
    o["id"] = id;
    o["sealed"] = sealed;
    return o.dump();
}

std::string RelayOutbound::json() const {
    nlohmann::ordered_json o;
    o["id"] = id;
    if (sealed) o["sealed"] = *sealed;
    if (error) o["error"] = *error;
    return o.dump();
}

std::optional<RelayOutbound> RelayOutbound::fromJson(std::string_view text) {
    auto value = parseObject(text);
    if (!value) return std::nullopt;
    ControlJsonReader reader(*value);
    RelayOutbound out;
    auto id = reader.string("id");
    out.sealed = reader.string("sealed");
    out.error = reader.string("error");
    // Equal has_value() results mean that both or neither are present, so a frame counts only with
    // exactly one of reply and error.
    if (!reader.ok || !id || out.sealed.has_value() == out.error.has_value()) return std::nullopt;
    out.id = *id;
    return out;
}

// The query is cut off before comparing, so GET "/control/v1/state?x=1" passes. Method and path
// must match exactly: "post", or "/control/v1/" with its trailing slash, is refused.
bool RelayConfig::isAllowedRoute(std::string_view method, std::string_view pathWithQuery) {
    std::string_view path = pathWithQuery.substr(0, pathWithQuery.find('?'));
    return (method == "POST" && path == "/control/v1") || (method == "GET" && path == "/control/v1/state");
}

}  // namespace orlen
