/*
 * Builds the addresses reports may go to and decides whether a given address is allowed. The
 * production address is derived from a base and must pass the https test; the permission check
 * accepts that exact address or falls back to the loopback test. Both tests look at the raw text
 * first and then at the parsed parts. Nothing is stored or sent here.
 */
#include "OrlenDiagnostics/DiagEndpoint.hpp"

#include <array>

#include "Platform/HttpClient.hpp"

#ifndef ORLEN_FEEDBACK_BASE_URL
#error "ORLEN_FEEDBACK_BASE_URL is set by src/OrlenDiagnostics/CMakeLists.txt"
#endif

namespace orlen {

namespace {

constexpr std::array<std::string_view, 3> loopbackHosts = {"127.0.0.1", "::1", "localhost"};

}  // namespace

std::string DiagEndpoint::defaultFeedbackBaseURL() { return ORLEN_FEEDBACK_BASE_URL; }

std::optional<std::string> DiagEndpoint::productionURL(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    // A base ending in "//" still gets a single slash before "diagnostics"; an empty base leaves
    // just the path, which the https test refuses.
    std::string url = std::string(base) + std::string(path);
    if (!isHttps(url)) return std::nullopt;
    return url;
}

bool DiagEndpoint::isHttps(const std::string& url) {
    if (!url.starts_with("https://")) return false;
    auto parts = HttpClient::urlParts(url);
    return parts && parts->scheme == "https" && !parts->host.empty();
}

std::optional<DiagEndpoint> DiagEndpoint::production(const std::optional<std::string>& bundleIdentifier,
                                                     const std::string& productionURL) {
    if (!bundleIdentifier || *bundleIdentifier != appBundleIdentifier) return std::nullopt;
    return DiagEndpoint{productionURL, true};
}

DiagEndpoint DiagEndpoint::loopback(std::uint16_t port, std::string_view path) {
    return DiagEndpoint{"http://127.0.0.1:" + std::to_string(port) + std::string(path), false};
}

bool DiagEndpoint::isLoopback(const std::string& url) {
    // The scheme on the original text, case-sensitively.
    if (!url.starts_with("http://")) return false;
    auto parts = HttpClient::urlParts(url);
    if (!parts || parts->scheme != "http") return false;
    std::string_view host = parts->host;
    // "[::1]" becomes "::1" here, the form the list holds.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // The whole host must match, so a longer name that merely begins with "localhost" is refused.
    for (std::string_view allowed : loopbackHosts)
        if (host == allowed) return true;
    return false;
}

bool DiagEndpoint::isAllowed(const std::optional<std::string>& url, const std::string& productionURL) {
    if (!url) return false;
    // The match is exact: an added slash or query falls through to the loopback test, which no
    // https address passes.
    if (*url == productionURL && isHttps(productionURL)) return true;
    return isLoopback(*url);
}

}  // namespace orlen
