#include "MarivoneAccount/MarivoneLoopbackPreflight.hpp"

#include "Platform/HttpClient.hpp"

namespace marivone {

std::string_view MarivoneLoopbackPreflight::name(LoopbackPreflight verdict) {
    switch (verdict) {
        case LoopbackPreflight::allowed: return "allowed";
        case LoopbackPreflight::refused: return "refused";
        case LoopbackPreflight::unknown: return "unknown";
    }
    return "unknown";
}

LoopbackPreflight MarivoneLoopbackPreflight::verdict(int status, const std::optional<std::string>& location,
                                                     const std::string& hub, const std::string& callback) {
    if (status == 400) return LoopbackPreflight::refused;
    if (status < 300 || status > 399 || !location) return LoopbackPreflight::unknown;
    const auto hubParts = orlen::HttpClient::urlParts(hub);
    if (!hubParts) return LoopbackPreflight::unknown;
    const auto absolute = orlen::HttpClient::resolve(hub, *location);
    if (!absolute) return LoopbackPreflight::unknown;
    if (absolute->starts_with(callback + "?")) return LoopbackPreflight::allowed;
    const auto parts = orlen::HttpClient::urlParts(*absolute);
    if (parts && parts->scheme == hubParts->scheme && parts->host == hubParts->host &&
        parts->port == hubParts->port && parts->path == "/login")
        return LoopbackPreflight::allowed;
    return LoopbackPreflight::unknown;
}

LoopbackPreflight MarivoneLoopbackPreflight::run(orlen::HttpClient& http, const std::string& authorizeURL,
                                                 const std::string& hub, const std::string& callback,
                                                 std::string* why) {
    orlen::HttpClient::Request request;
    request.url = authorizeURL;
    request.totalLimit = timeLimit;
    request.followRedirects = false;
    // No cookies: the client keeps no cookie store, and nothing is added.
    const auto response = http.get(request);
    const auto answer = verdict(response.error ? 0 : response.status, response.location, hub, callback);
    if (why) {
        if (response.unresolved)
            *why = "could not be found (its address does not resolve)";
        else if (response.couldNotConnect)
            *why = "did not answer (nothing accepted the connection)";
        else if (response.timedOut)
            *why = "did not answer in time";
        else if (response.error)
            *why = "could not be reached (" + *response.error + ")";
        else if (answer == LoopbackPreflight::refused)
            *why = "refused this program\u2019s sign-in";
        else
            *why = "answered in a way this program does not follow (status " + std::to_string(response.status) + ")";
    }
    return answer;
}

}  // namespace marivone
