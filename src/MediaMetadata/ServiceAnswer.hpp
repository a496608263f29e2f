#pragma once
// What one GET of an outside service brought back, as the clients' transports
// hand it over, and the one GET through the HTTP client that makes it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

class HttpClient;

struct ServiceAnswer {
    int status = 0;                         // 0 without an HTTP answer
    std::optional<std::string> body;        // a zero-length body is a body
    std::optional<std::string> error;       // the transport's failure in words
    bool timedOut = false;                  // no answer within the limit
    std::optional<std::string> retryAfter;  // the "Retry-After" header
};

// One GET of `url` with `headers`, ending after `limit` seconds, its body
// capped at the JSON cap.
ServiceAnswer serviceGet(HttpClient& session, const std::string& url,
                         const std::vector<std::pair<std::string, std::string>>& headers, double limit);

}  // namespace orlen
