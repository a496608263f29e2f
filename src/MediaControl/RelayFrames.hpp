#pragma once
// The relay's web-socket text messages. `Inbound` carries a phone's sealed
// request to this machine under the relay's token `id`; `Outbound` echoes the
// id with either the sealed reply or an error word ("unopenable", "busy").
// `sealed` is standard base64 with padding.
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct RelayInbound {
    std::string id;
    std::string sealed;

    // Both members present and strings; unknown members ignored.
    static std::optional<RelayInbound> fromJson(std::string_view text);
    std::string json() const;
    bool operator==(const RelayInbound&) const = default;
};

struct RelayOutbound {
    std::string id;
    std::optional<std::string> sealed;
    std::optional<std::string> error;

    static RelayOutbound reply(std::string id, std::string sealedBase64) { return {std::move(id), std::move(sealedBase64), {}}; }
    static RelayOutbound failure(std::string id, std::string word) { return {std::move(id), {}, std::move(word)}; }

    // {"id", "sealed"?, "error"?}, absent members left out.
    std::string json() const;
    static std::optional<RelayOutbound> fromJson(std::string_view text);
    bool operator==(const RelayOutbound&) const = default;
};

// The relay's fixed protocol values; `base` is a setting.
struct RelayConfig {
    // "https://host[:port]" with no path; empty when no relay is configured.
    std::string base;

    static constexpr std::size_t maxFrameBytes = 16384;
    static constexpr std::string_view macProofHeader = "X-Orlen-Mac-Proof";

    // Whether "<METHOD> <path without query>" is one of the two control
    // routes served through the relay.
    static bool isAllowedRoute(std::string_view method, std::string_view pathWithQuery);
};

}  // namespace orlen
