/*
 * Builds the upload request from a bundle's header set or from a given map. The bundle overload
 * only makes the map and passes it on, so both ways go through the same checks. A refusal comes
 * back as a sentence in place of the request, so no caller sees a half-filled one.
 */
#include "OrlenDiagnostics/DiagRequest.hpp"

namespace orlen {

namespace {

// The length 3 is given by hand because a view made from the bare literal would end at the NUL,
// and a NUL in the text would then go unnoticed.
bool breaksLines(const std::string& text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos; }

// A header name may not carry the characters that would put text in the
// name's place either; the value is judged above.
bool isSafeHeaderName(const std::string& name) {
    if (name.empty() || breaksLines(name)) return false;
    return name.find_first_of(": \t") == std::string::npos;
}

}  // namespace

std::map<std::string, std::string> DiagRequest::headers(const DiagnosticsBundle& bundle) {
    return {
        {"Content-Type", "application/json"},
        {"X-App", std::string(DiagnosticsBundle::appName)},
        {"X-App-Version", bundle.appVersion() + " (" + bundle.appBuild() + ")"},
        {"X-Platform", "linux"},
        {"X-Diag-Reason", std::string(bundle.reason().rawValue())},
        {"X-Diag-Scrub", "1"},
        {"User-Agent", "OrlenPlayer-Diagnostics/1"},
        {"Accept-Language", "en"},
    };
}

std::expected<HttpClient::Request, std::string> DiagRequest::make(const DiagEndpoint& endpoint,
                                                                  const DiagnosticsBundle& bundle) {
    return make(endpoint, headers(bundle));
}

std::expected<HttpClient::Request, std::string> DiagRequest::make(const DiagEndpoint& endpoint,
                                                                  const std::map<std::string, std::string>& headers) {
    HttpClient::Request request;
    request.url = endpoint.url;
    request.totalLimit = timeout;
    request.maxBody = replyLimit;
    request.followRedirects = false;
    request.exactHeaders = true;
    request.direct = DiagEndpoint::isLoopback(endpoint.url);
    for (const auto& [name, value] : headers) {
        // This message leaves the name out, as the name itself may hold the line break. The next
        // check may quote it, since by then the name has passed.
        if (!isSafeHeaderName(name)) return std::unexpected(std::string("a header name is not a single token"));
        if (breaksLines(value)) return std::unexpected("the header " + name + " holds a line break or NUL");
        request.headers.emplace_back(name, value);
    }
    return request;
}

}  // namespace orlen
