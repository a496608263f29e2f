#pragma once
// The upload request of one report: a POST of the spooled report's bytes to
// the endpoint with exactly eight headers of its own (beside Host and
// Content-Length), a 60 s limit, no cookies sent or stored, nothing taken
// from a cache (the client keeps none), redirects never followed, and at most
// 4096 bytes of the reply read. An endpoint on this machine is reached
// directly, never through a proxy the environment names.
#include <cstddef>
#include <expected>
#include <map>
#include <string>

#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagnosticsBundle.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

struct DiagRequest {
    static constexpr const char* method = "POST";
    static constexpr double timeout = 60;
    static constexpr std::size_t replyLimit = 4096;

    // The eight headers: Content-Type, X-App, X-App-Version, X-Platform,
    // X-Diag-Reason, X-Diag-Scrub, User-Agent and Accept-Language.
    static std::map<std::string, std::string> headers(const DiagnosticsBundle& bundle);

    // The request for `endpoint.url` with the headers of `bundle`; the body
    // is the caller's (the report's spooled bytes). Refused, with the header's
    // name in the sentence, when a header name or value holds CR, LF or NUL,
    // which would let it add lines to the request.
    static std::expected<HttpClient::Request, std::string> make(const DiagEndpoint& endpoint,
                                                                const DiagnosticsBundle& bundle);
    // The same for a set of headers.
    static std::expected<HttpClient::Request, std::string> make(const DiagEndpoint& endpoint,
                                                                const std::map<std::string, std::string>& headers);
};

}  // namespace orlen
