#pragma once
// Where diagnostics reports go, and the rule that keeps every transport to the
// production service or to this machine.
//
// The production address is the feedback service's base address (a setting
// with a default of the build) plus "/diagnostics", over https only. Besides
// it, only plain "http" to "127.0.0.1", "::1" or "localhost" is allowed: a
// transport posts nowhere else.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Environment.hpp"

namespace orlen {

struct DiagEndpoint {
    std::string url;
    // True only for the production endpoint.
    bool isProduction = false;

    // The bundle identifier of the production application.
    static constexpr std::string_view appBundleIdentifier = kBundleIdentifier;
    static constexpr std::string_view path = "/diagnostics";

    // The feedback service's base address this build was made with.
    static std::string defaultFeedbackBaseURL();
    // The service's diagnostics address for a base address: the base (without
    // a final "/") plus "/diagnostics"; none unless the base is an absolute
    // "https" address.
    static std::optional<std::string> productionURL(std::string_view feedbackBaseURL);

    // The production endpoint at `productionURL`, only for exactly the
    // production bundle identifier; none for any other (or none).
    static std::optional<DiagEndpoint> production(const std::optional<std::string>& bundleIdentifier,
                                                  const std::string& productionURL);
    // "http://127.0.0.1:<port>" plus `path` as given (with its own "/").
    static DiagEndpoint loopback(std::uint16_t port, std::string_view path);

    // Whether a transport may post to `url`: exactly `productionURL` (when
    // that is an https address), or a URL whose text begins with "http://"
    // and whose host (IPv6 brackets stripped) is one of the loopback names.
    static bool isAllowed(const std::optional<std::string>& url, const std::string& productionURL);
    // Whether `url` is an absolute address whose text begins with "https://"
    // and that names a host.
    static bool isHttps(const std::string& url);
    // Whether `url` is a plain "http" address of this machine (see isAllowed).
    static bool isLoopback(const std::string& url);

    bool operator==(const DiagEndpoint&) const = default;
};

}  // namespace orlen
