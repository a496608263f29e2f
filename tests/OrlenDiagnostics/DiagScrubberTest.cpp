// The report scrubber on ICU: the self-check, hostile contents each caught by
// its own rule, header rules, byte rules, and random secrets that no hit ever
// repeats.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "DiagExamples.hpp"
#include "OrlenDiagnostics/DiagRequest.hpp"
#include "OrlenDiagnostics/DiagScrubber.hpp"
#include "OrlenDiagnosticsSelftest/DiagScrubberSelftest.hpp"
#include "Core/Json.hpp"
#include "Core/PercentEscape.hpp"

namespace orlen {
namespace {

using DiagScrubber::Hit;
const DiagSabotage scrubberOn{};

std::vector<std::string> descriptions(const std::vector<Hit>& hits) {
    std::vector<std::string> out;
    for (const auto& h : hits) out.push_back(h.description());
    return out;
}

bool hasRule(const std::vector<Hit>& hits, std::string_view rule) {
    for (const auto& h : hits)
        if (h.rule == rule) return true;
    return false;
}

TEST(DiagScrubber, TheSelfCheckPassesWithTheRealReportAndKnowsAnEmptyControl) {
    const auto bundle = test::exampleBundle();
    const std::string body = bundle.encoded(scrubberOn).value();
    const auto headers = DiagRequest::headers(bundle);
    EXPECT_EQ(DiagScrubber::scan(body, headers, scrubberOn), std::vector<Hit>{});
    EXPECT_EQ(DiagScrubberSelftest::selftest(body, headers, scrubberOn), std::vector<std::string>{});
    EXPECT_EQ(DiagScrubberSelftest::selftest("", {}, scrubberOn),
              std::vector<std::string>{"scrubber: the control body is empty, so the control proves nothing"});
    EXPECT_EQ(DiagScrubber::textRules().size(), 17u);
    EXPECT_EQ(DiagScrubber::allowedHeaders().size(), 8u);
    for (const auto& [name, value] : headers) EXPECT_TRUE(DiagScrubber::allowedHeaders().contains(
        [](std::string n) { for (char& c : n) c = static_cast<char>(std::tolower(c)); return n; }(name))) << name;

    // With the scrubber off, every decoy and check fails, the control too
    // proves nothing.
    const auto broken = DiagScrubberSelftest::selftest(body, headers, *DiagSabotage::named("scrubber-off"));
    EXPECT_EQ(broken.size(), 27u + 5u);
    EXPECT_EQ(broken.front(), "scrubber: a email decoy was not caught");
    EXPECT_EQ(broken.back(), "scrubber: a token inside an allowed header was not caught");
}

struct Hostile {
    std::string body;
    std::string rule;
};

std::vector<Hostile> hostileTable() {
    return {
        {R"({"contact":"alice.smith@mail.example.org"})", "email"},
        {"Bearer abcdef123456", "bearer-token"},
        {"token ghp_R4nd0mT0k3nValue1234", "api-token"},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.c2lnbmF0dXJl", "jwt"},
        {"sid=abc123", "cookie-pair"},
        {"/home/alice/Movies", "home-path"},
        {"/run/media/alice/USB", "volume-path"},
        {"/var/tmp/orlen", "temp-path"},
        {"rtsp://u:p@10.0.0.2/", "user-password"},
        {"nas.local", "local-host"},
        {"192.168.1.20", "ipv4"},
        {"aa:bb:cc:dd:ee:ff", "mac-address"},
        {std::string(48, 'Q').replace(0, 4, "AbC+"), "base64-run"},
        {"0123456789abcdefABCD", "hex-run"},
        {"data:image/png;base64,", "image-base64"},
        {std::string(R"({"a":")") + "\x89PNG" + R"("})", "png-bytes"},
        {std::string(R"({"a":")") + "\xFF\xD8\xFF" + R"("})", "jpeg-bytes"},
        {"~/Movies", "tilde-path"},
        {"https://example.com/", "url"},
    };
}

TEST(DiagScrubber, EachHostileContentIsCaughtByItsOwnRule) {
    for (const auto& h : hostileTable())
        EXPECT_TRUE(hasRule(DiagScrubber::scan(h.body, {}, scrubberOn), h.rule))
            << h.rule << ": " << testing::PrintToString(descriptions(DiagScrubber::scan(h.body, {}, scrubberOn)));
    // The fault switch lets all of them through: the table sees it.
    for (const auto& h : hostileTable())
        EXPECT_TRUE(DiagScrubber::scan(h.body, {}, *DiagSabotage::named("scrubber-off")).empty()) << h.rule;
    // Each rule gives one hit however often it matches; body and header
    // places are apart.
    EXPECT_EQ(descriptions(DiagScrubber::scan("10.0.0.1 and 10.0.0.2", {{"X-App", "10.0.0.3"}}, scrubberOn)),
              (std::vector<std::string>{"ipv4 in body", "ipv4 in header X-App"}));
    // A version of three groups is no address.
    EXPECT_TRUE(DiagScrubber::scan("", {{"X-App-Version", "2.3.1 (412)"}}, scrubberOn).empty());
}

// A home folder (and the user's name in it) in each spelling a report can
// carry: as written, as the JSON writers escape it, percent-encoded in either
// case, and in file URLs; the look-alikes are no home folder.
TEST(DiagScrubber, AHomeFolderIsCaughtInEverySpelling) {
    const std::string path = "/home/alice/Movies/Heat (1995).mkv";
    json::Value doc = json::Value::object();
    doc["file"] = path;
    const std::string escapedJSON = json::write(doc, {.escapeSlash = true});
    ASSERT_NE(escapedJSON.find(R"(\/home\/alice)"), std::string::npos) << escapedJSON;
    const std::string encoded = percentEscaped(path, [](unsigned char c) { return std::isalnum(c) != 0; });
    ASSERT_EQ(encoded.find('/'), std::string::npos) << encoded;
    struct Case {
        std::string text;
        bool home;
    };
    const Case cases[] = {
        {path, true},
        {escapedJSON, true},
        {R"({"p":"\\/Users\\/alice"})", true},  // escaped twice
        {"q=" + encoded, true},
        {"q=%2fhome%2falice", true},
        {"q=%2Froot%2F.config", true},
        {"q=%252Fhome%252Falice", true},  // encoded twice
        {"file:///home/alice/Movies/a.mkv", true},
        {"file://localhost/Users/alice/a.mkv", true},
        {R"(file:\/\/\/home\/alice\/a.mkv)", true},
        {"file%3A%2F%2F%2Fhome%2Falice", true},
        {"homework/notes", false},
        {"/homes/shared", false},
        {"%2Fhomepage%2F", false},
        {"Users/ alice", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasRule(DiagScrubber::scan(c.text, {}, scrubberOn), "home-path"), c.home) << c.text;
}

TEST(DiagScrubber, Headers) {
    EXPECT_EQ(descriptions(DiagScrubber::scan("", {{"Cookie", "a"}}, scrubberOn)),
              std::vector<std::string>{"header-not-allowed in header #6-chars"});
    EXPECT_EQ(descriptions(DiagScrubber::scan("", {{"X-App-Version", "2.3.1 eyJhbGc.eyJzdWIiOi.sig"}}, scrubberOn)),
              std::vector<std::string>{"jwt in header X-App-Version"});
    EXPECT_TRUE(DiagScrubber::scan("", {{"content-TYPE", "application/json"}}, scrubberOn).empty());
    // A line break in a value or a name could add header lines.
    EXPECT_EQ(descriptions(DiagScrubber::scan("", {{"X-App", "orlen\r\nX: y"}}, scrubberOn)),
              std::vector<std::string>{"control-bytes in header X-App"});
    EXPECT_EQ(descriptions(DiagScrubber::scan("", {{"X-App\n", "v"}, {"Accept-Language", std::string("e\0n", 3)}},
                                              scrubberOn)),
              (std::vector<std::string>{"control-bytes in header Accept-Language", "control-bytes in header #6-chars",
                                        "header-not-allowed in header #6-chars"}));
    // Header hits follow the names as passed, upper case first; a rule on an
    // allowed name is placed on the name.
    EXPECT_EQ(descriptions(DiagScrubber::scan("", {{"x-app", "a=b"}, {"X-App", "1.2.3.4"}, {"Authorization", "x"}},
                                              scrubberOn)),
              (std::vector<std::string>{"header-not-allowed in header #13-chars", "ipv4 in header X-App",
                                        "cookie-pair in header x-app"}));
}

TEST(DiagScrubber, Bytes) {
    // Not UTF-8: "binary-body", no text rule on the body, headers still scanned.
    const std::string binary = "\xC3\x28 192.168.0.1";
    EXPECT_EQ(descriptions(DiagScrubber::scan(binary, {{"X-Other", "1"}}, scrubberOn)),
              (std::vector<std::string>{"binary-body in body", "header-not-allowed in header #7-chars"}));
    // NUL and ESC: one hit; tab, line feed, return and DEL pass.
    EXPECT_EQ(descriptions(DiagScrubber::scan(std::string("a\0b\x1B" "c", 5), {}, scrubberOn)),
              std::vector<std::string>{"control-bytes in body"});
    EXPECT_TRUE(DiagScrubber::scan("a\tb\nc\rd\x7F", {}, scrubberOn).empty());
    // Both TIFF byte orders; signatures anywhere in a text body.
    EXPECT_EQ(descriptions(DiagScrubber::scan(std::string("xII*\0yMM\0*", 10), {}, scrubberOn)),
              (std::vector<std::string>{"tiff-bytes in body", "tiff-bytes in body", "control-bytes in body"}));
    EXPECT_EQ(descriptions(DiagScrubber::scan(R"({"a":"%PDF GIF8 WEBP ftypavif"})", {}, scrubberOn)),
              (std::vector<std::string>{"gif-bytes in body", "webp-bytes in body", "avif-bytes in body",
                                        "pdf-bytes in body"}));
    EXPECT_TRUE(DiagScrubber::scan("", {}, scrubberOn).empty());
}

TEST(DiagScrubber, NoHitRepeatsASecret) {
    // Letters none of the scrubber's own texts hold in a run of four.
    const std::string alphabet = "BCDFGHJKLMNQRSTWZ0123456789_+/=!#$";
    std::mt19937 rng(154155);
    for (int round = 0; round < 300; ++round) {
        std::string secret;
        const int length = 8 + static_cast<int>(rng() % 40);
        for (int i = 0; i < length; ++i) secret += alphabet[rng() % alphabet.size()];
        const std::map<std::string, std::string> headers = {
            {"X-App-Version", secret}, {secret, secret}, {"X-" + secret, "v"}};
        const auto hits = DiagScrubber::scan(R"({"k":")" + secret + R"("})", headers, scrubberOn);
        for (const Hit& hit : hits) {
            const std::string text = hit.description();
            for (std::size_t i = 0; i + 4 <= secret.size(); ++i)
                ASSERT_EQ(text.find(secret.substr(i, 4)), std::string::npos) << text << " repeats " << secret;
        }
    }
}

}  // namespace
}  // namespace orlen
