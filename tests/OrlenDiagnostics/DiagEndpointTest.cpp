// Where reports may go, the upload request's headers and the send outcomes.
#include <gtest/gtest.h>

#include "DiagExamples.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagRequest.hpp"
#include "OrlenDiagnostics/SendOutcome.hpp"

namespace orlen {
namespace {

// Pins which addresses a report may go to, what the upload request carries and when two send
// outcomes are equal. An endpoint comes from loopback or production, and DiagRequest::make
// combines it with a bundle, or directly with a header map, into a request or nothing. The tests
// inspect these values without sending anything. This constant is the one https address that the
// endpoint checks treat as production.
const std::string production = "https://fb.example.test/diagnostics";

TEST(DiagEndpoint, OnlyTheProductionServiceOrThisMachine) {
    const std::pair<std::optional<std::string>, bool> rows[] = {
        {"http://127.0.0.1:8080/diagnostics", true},
        {"http://[::1]:9/x", true},
        {"http://localhost/x", true},
        {production, true},
        {"https://127.0.0.1/x", false},
        {"HTTP://127.0.0.1/", false},
        {"http://127.0.0.2/", false},
        {"http://localhost.evil.test/", false},
        {"http://127.0.0.1@evil.test/", false},
        {"https://fb.example.test/diagnostics/", false},
        {"https://fb.example.test/other", false},
        {"http://fb.example.test/diagnostics", false},
        {"ftp://127.0.0.1/x", false},
        {"127.0.0.1/x", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [url, allowed] : rows)
        EXPECT_EQ(DiagEndpoint::isAllowed(url, production), allowed) << url.value_or("(none)");
    // An address that is not https is never the production one.
    EXPECT_FALSE(DiagEndpoint::isAllowed("http://fb.example.test/diagnostics", "http://fb.example.test/diagnostics"));

    // The path is appended right after the port, so it has to bring its own leading slash.
    const DiagEndpoint local = DiagEndpoint::loopback(8080, "/diagnostics");
    EXPECT_EQ(local.url, "http://127.0.0.1:8080/diagnostics");
    EXPECT_FALSE(local.isProduction);
    EXPECT_TRUE(DiagEndpoint::isAllowed(local.url, production));

    EXPECT_EQ(DiagEndpoint::production(std::string("com.marivone.orlen"), production),
              (DiagEndpoint{production, true}));
    // The application id must match exactly. A different capital, an added suffix, an empty string
    // and no id at all each yield no endpoint, so such a build has no production address to send
    // to.
    for (const auto& other : {std::optional<std::string>(), std::optional<std::string>("com.marivone.Orlen"),
                              std::optional<std::string>("com.marivone.orlen.beta"), std::optional<std::string>("")})
        EXPECT_FALSE(DiagEndpoint::production(other, production)) << other.value_or("(none)");

    // The base address may end in a slash or not; both forms give the same result, without a
    // doubled slash. Below, a base that is not https or has no host gives nothing.
    EXPECT_EQ(DiagEndpoint::productionURL("https://fb.example.test"), production);
    EXPECT_EQ(DiagEndpoint::productionURL("https://fb.example.test/"), production);
    EXPECT_FALSE(DiagEndpoint::productionURL("http://fb.example.test"));
    EXPECT_FALSE(DiagEndpoint::productionURL("https://"));
    EXPECT_TRUE(DiagEndpoint::productionURL(DiagEndpoint::defaultFeedbackBaseURL())) << "the build's default";
}

TEST(DiagRequest, EightHeadersAndNoLineBreaks) {
    // Empty failures and usage still make a valid bundle. The first two identity fields, "2.1" and
    // "340", become the single version header "2.1 (340)".
    auto bundle = DiagnosticsBundle::make({"2.1", "340", "6.1.0", "X"}, DiagReason::uncleanExit, SessionLength::unknown,
                                          {}, {}, DiagSabotage{});
    ASSERT_TRUE(bundle);
    const std::map<std::string, std::string> expected = {
        {"Content-Type", "application/json"},   {"X-App", "orlen-player"},        {"X-App-Version", "2.1 (340)"},
        {"X-Platform", "linux"},                {"X-Diag-Reason", "unclean-exit"}, {"X-Diag-Scrub", "1"},
        {"User-Agent", "OrlenPlayer-Diagnostics/1"}, {"Accept-Language", "en"},
    };
    EXPECT_EQ(DiagRequest::headers(*bundle), expected);
    EXPECT_EQ(DiagRequest::headers(test::exampleBundle()).at("X-Diag-Reason"), "user-request");

    auto request = DiagRequest::make(DiagEndpoint::loopback(9, "/d"), *bundle);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, "http://127.0.0.1:9/d");
    EXPECT_EQ(request->totalLimit, 60);
    EXPECT_EQ(request->maxBody, 4096u);
    // With redirects off, a server's answer cannot move the report to an address that was never
    // checked.
    EXPECT_FALSE(request->followRedirects);
    EXPECT_TRUE(request->exactHeaders);
    EXPECT_TRUE(request->direct) << "a loopback report went through the environment's proxy";
    EXPECT_EQ(request->headers.size(), 8u);
    // Only the endpoint differs from the request above: a loopback report bypasses the proxy, a
    // production one does not.
    EXPECT_FALSE(DiagRequest::make(DiagEndpoint{production, true}, *bundle)->direct);

    // A header that would add lines to the request is refused.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"X-App", "orlen\r\nX-Evil: 1"}, {"X-App", "a\nb"}, {"X-App", std::string("a\0b", 3)},
             {"X-Evil\r\nHost", "x"}, {"X:Evil", "x"}, {"", "x"}}) {
        // Each row spoils one header in a fresh copy of the good set, so a refusal can only come
        // from that row. The value with a NUL is built with an explicit length of 3, since a plain
        // literal would end at "a" and pass. Names are checked as well: a line break, a colon or
        // an empty name is refused.
        auto headers = expected;
        headers[name] = value;
        EXPECT_FALSE(DiagRequest::make(DiagEndpoint::loopback(9, "/d"), headers)) << name;
    }
}

TEST(SendOutcome, EqualByCaseAndPayload) {
    EXPECT_EQ(SendOutcome::delivered("ABCD2345"), SendOutcome::delivered("ABCD2345"));
    EXPECT_NE(SendOutcome::delivered("ABCD2345"), SendOutcome::delivered("ABCD2346"));
    EXPECT_EQ(SendOutcome::refused(400), SendOutcome::refused(400));
    EXPECT_NE(SendOutcome::refused(400), SendOutcome::refused(404));
    // A payload of zero must not make an outcome equal to one that has no payload, so the case is
    // compared too.
    EXPECT_NE(SendOutcome::refused(0), SendOutcome::dropped());
    // Neither of these carries a payload, so the case alone tells them apart.
    EXPECT_NE(SendOutcome::blocked(), SendOutcome::withheld());
    EXPECT_EQ(SendOutcome::savedForRetry(), SendOutcome::savedForRetry());
}

}  // namespace
}  // namespace orlen
