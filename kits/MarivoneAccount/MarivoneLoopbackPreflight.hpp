#pragma once
// Before the default browser is sent to the account service with a loopback
// return address, one GET of the very authorize address, without cookies and
// without following redirects, asks whether the service accepts it: a 400
// refuses; a redirect straight back to the listener, or to the service's own
// "/login" page, accepts; anything else is not clear enough.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {
class HttpClient;
}

namespace marivone {

enum class LoopbackPreflight { allowed, refused, unknown };

struct MarivoneLoopbackPreflight {
    static constexpr double timeLimit = 4;

    // The case name.
    static std::string_view name(LoopbackPreflight verdict);
    // `status` 0 stands for no answer.
    static LoopbackPreflight verdict(int status, const std::optional<std::string>& location, const std::string& hub,
                                     const std::string& callback);
    // Sends the request and judges the answer; blocks for at most 4 s.
    // `why`, when given, gets what a verdict other than allowed came from,
    // in words that follow "the account service" ("did not answer"...).
    static LoopbackPreflight run(orlen::HttpClient& http, const std::string& authorizeURL, const std::string& hub,
                                 const std::string& callback, std::string* why = nullptr);
};

}  // namespace marivone
