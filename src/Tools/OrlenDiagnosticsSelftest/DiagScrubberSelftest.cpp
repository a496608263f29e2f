#include "OrlenDiagnosticsSelftest/DiagScrubberSelftest.hpp"

#include <algorithm>

namespace orlen {

namespace {

struct Decoy {
    std::string_view rule;
    std::string_view text;
};

// Samples of each rule's form, made up; each must be caught by its rule.
constexpr Decoy decoys[] = {
    {"email", R"({"a":"usr@example.com"})"},
    {"bearer-token", "Bearer abcdef123456"},
    {"api-token", "sk_live_DECOYDECOYDECOY0"},
    {"api-token", "ghp_DECOYDECOYDECOY0"},
    {"api-token", "xoxb-0000-decoy-000"},
    {"jwt", "eyJhbGc.eyJzdWIiOi.sig"},
    {"cookie-pair", "sid=abc123"},
    {"home-path", "/Users/alice/Movies"},
    {"volume-path", "/Volumes/Films/Season 1"},
    {"temp-path", "/private/var/folders/xy/T/"},
    {"tilde-path", "~/Movies"},
    {"url", "https://cdn.example.com/v.mp4?sig=abc"},
    {"url", "file:///private/tmp/x"},
    {"user-password", "rtsp://user:secret@10.0.0.2/live"},
    {"local-host", "alices-laptop.local"},
    {"ipv4", "192.168.1.20"},
    {"mac-address", "aa:bb:cc:dd:ee:ff"},
    {"base64-run", "QUJDREVGR0hJSktMQUJDREVGR0hJSktMQUJDREVGR0hJSktM"},
    {"hex-run", "0123456789abcdef0123"},
    {"image-base64", "iVBORw0KGgoAAAANSUhEUg"},
    {"image-base64", "data:image/png;base64,"},
    // The Linux folders of the same rules.
    {"home-path", "/home/alice/Movies"},
    {"volume-path", "/run/media/alice/USB"},
    {"temp-path", "/tmp/orlen-1000/x"},
    // A home folder as JSON, a URL's encoding and a file URL spell it.
    {"home-path", R"({"file":"\/home\/alice\/Movies\/a.mkv"})"},
    {"home-path", "path=%2Fhome%2Falice%2FMovies"},
    {"home-path", "file:///home/alice/Movies/a.mkv"},
};

bool caught(const std::vector<DiagScrubber::Hit>& hits, std::string_view rule) {
    return std::any_of(hits.begin(), hits.end(), [&](const DiagScrubber::Hit& h) { return h.rule == rule; });
}

// Bytes from a list of values (the signatures hold NUL and high bytes).
template <std::size_t N>
constexpr std::string_view bytesOf(const char (&text)[N]) {
    return std::string_view(text, N - 1);
}

constexpr char pngFile[] = "\x89PNG\r\n\x1A\n";
constexpr char jpegStart[] = "\xFF\xD8\xFF\xE0";

}  // namespace

std::vector<std::string> DiagScrubberSelftest::selftest(std::string_view cleanBody,
                                                        const std::map<std::string, std::string>& cleanHeaders,
                                                        const DiagSabotage& sabotage) {
    using DiagScrubber::Hit;
    using DiagScrubber::scan;
    std::vector<std::string> lines;
    for (const Decoy& decoy : decoys)
        if (!caught(scan(decoy.text, {}, sabotage), decoy.rule))
            lines.push_back("scrubber: a " + std::string(decoy.rule) + " decoy was not caught");
    if (!caught(scan(bytesOf(pngFile), {}, sabotage), "png-bytes")) lines.push_back("scrubber: PNG bytes were not caught");
    if (!caught(scan(bytesOf(jpegStart), {}, sabotage), "jpeg-bytes"))
        lines.push_back("scrubber: JPEG bytes were not caught");
    if (!caught(scan("", {{"Cookie", "a"}}, sabotage), "header-not-allowed"))
        lines.push_back("scrubber: a Cookie header was not caught");
    if (!caught(scan("", {{"X-Device-ID", "0a1b2c3d"}}, sabotage), "header-not-allowed"))
        lines.push_back("scrubber: an X-Device-ID header was not caught");
    if (!caught(scan("", {{"X-App-Version", "2.3.1 eyJhbGc.eyJzdWIiOi.sig"}}, sabotage), "jwt"))
        lines.push_back("scrubber: a token inside an allowed header was not caught");
    if (auto hits = scan(cleanBody, cleanHeaders, sabotage); !hits.empty()) {
        std::string joined;
        for (const Hit& hit : hits) joined += (joined.empty() ? "" : ", ") + hit.description();
        lines.push_back("scrubber: a clean bundle was blocked (" + joined + ")");
    }
    if (cleanBody.empty()) lines.push_back("scrubber: the control body is empty, so the control proves nothing");
    return lines;
}

}  // namespace orlen
