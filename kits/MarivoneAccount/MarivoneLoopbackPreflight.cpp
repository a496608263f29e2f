#include "MarivoneAccount/MarivoneLoopbackPreflight.hpp"

#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"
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
                                                 const std::string& hub, const std::string& callback) {
    orlen::HttpClient::Request request;
    request.url = authorizeURL;
    request.totalLimit = timeLimit;
    request.followRedirects = false;
    // No cookies: the client keeps no cookie store, and nothing is added.
    const auto response = http.get(request);
    return verdict(response.error ? 0 : response.status, response.location, hub, callback);
}

std::vector<std::string> loopbackReturnSelftest() {
    using Kind = MarivoneLoopbackReturn::Request::Kind;
    std::vector<std::string> failures;
    const std::string host = "127.0.0.1:50123";
    auto judge = [&](const std::string& line, const std::string& hostValue = "127.0.0.1:50123") {
        return MarivoneLoopbackReturn::verdict(line + "\r\nHost: " + hostValue + "\r\nAccept: */*", "S1", host);
    };
    const std::string real = "GET /marivone-auth?state=S1&code=c HTTP/1.1";
    if (judge(real) != MarivoneLoopbackReturn::Request{Kind::code, "c"})
        failures.push_back("the real return trip was not taken");
    if (judge("GET /marivone-auth?state=S2&code=c HTTP/1.1").kind != Kind::wrongState)
        failures.push_back("a return trip with another sign-in's state was not refused");
    if (judge(real, "evil.example:50123").kind != Kind::notForUs)
        failures.push_back("a request addressed to another host (DNS rebinding) was taken");
    if (judge("POST /marivone-auth?state=S1&code=c HTTP/1.1").kind != Kind::notForUs)
        failures.push_back("a POST was taken as the return trip");
    if (judge("GET /marivone-authx?state=S1&code=c HTTP/1.1").kind != Kind::notForUs)
        failures.push_back("a look-alike path was taken as the return trip");
    if (judge("GET /marivone-auth?state=S1&error=access_denied HTTP/1.1").kind != Kind::hubError)
        failures.push_back("a hub error on the return trip was not reported");

    struct Case {
        int status;
        std::optional<std::string> location;
        LoopbackPreflight expected;
        const char* label;
    };
    const std::string hub = "https://hub.example";
    const std::string callback = "http://127.0.0.1:50123/marivone-auth";
    const Case cases[] = {
        {302, "/login?callbackURL=%2Fnative%2Fauthorize", LoopbackPreflight::allowed, "the hub's own sign-in page"},
        {302, "http://127.0.0.1:50123/marivone-auth?code=c&state=S1", LoopbackPreflight::allowed,
         "straight back to this callback"},
        {302, "https://elsewhere.example/down", LoopbackPreflight::unknown, "a redirect somewhere else"},
        {302, "https://hub.example/maintenance", LoopbackPreflight::unknown, "a redirect to another page on the hub"},
        {302, std::nullopt, LoopbackPreflight::unknown, "a redirect with no Location"},
        {400, std::nullopt, LoopbackPreflight::refused, "the hub refusing the callback"},
        {200, std::nullopt, LoopbackPreflight::unknown, "a page instead of a redirect"},
        {503, std::nullopt, LoopbackPreflight::unknown, "an outage"},
        {0, std::nullopt, LoopbackPreflight::unknown, "no answer"},
    };
    for (const auto& c : cases) {
        const auto got = MarivoneLoopbackPreflight::verdict(c.status, c.location, hub, callback);
        if (got != c.expected)
            failures.push_back("the hub preflight read " + std::string(c.label) + " (" + std::to_string(c.status) +
                               ") as " + std::string(MarivoneLoopbackPreflight::name(got)) + ", not " +
                               std::string(MarivoneLoopbackPreflight::name(c.expected)));
    }

    if (judge("GET /marivone-auth?state=S1 HTTP/1.1").kind != Kind::notForUs)
        failures.push_back("a request with this state but no code or error ended the sign-in");
    if (judge("GET /marivone-auth?state=S1&error=x&error_description=The+user+said+no HTTP/1.1") !=
        MarivoneLoopbackReturn::Request{Kind::hubError, "The user said no"})
        failures.push_back("a form-encoded hub error was not read as words");
    if (MarivoneLoopbackReturn::page(MarivoneLoopbackReturn::Page::signedIn, "<b>x</b>").find("<b>") !=
        std::string::npos)
        failures.push_back("the app name reached the page unescaped");
    return failures;
}

}  // namespace marivone
