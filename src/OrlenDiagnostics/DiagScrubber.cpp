#include "OrlenDiagnostics/DiagScrubber.hpp"

#include <algorithm>

#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

// ICU's steps per search (about a millisecond each): a 64 KiB body needs a
// few at most; a pattern that backtracks without end stops here.
constexpr std::int32_t scrubStepLimit = 200;

using namespace std::string_view_literals;

// Bytes from a list of values (signatures hold NUL and high bytes).
template <std::size_t N>
constexpr std::string_view bytesOf(const char (&text)[N]) {
    return std::string_view(text, N - 1);
}

constexpr char pngSig[] = "\x89PNG";
constexpr char jpegSig[] = "\xFF\xD8\xFF";
constexpr char tiffLittle[] = "II*\0";
constexpr char tiffBig[] = "MM\0*";

const std::array<DiagScrubber::Magic, 10> magicTable = {{
    {"png-bytes", bytesOf(pngSig)},
    {"jpeg-bytes", bytesOf(jpegSig)},
    {"gif-bytes", "GIF8"sv},
    {"webp-bytes", "WEBP"sv},
    {"heic-bytes", "ftyphei"sv},
    {"heif-bytes", "ftypmif1"sv},
    {"avif-bytes", "ftypavif"sv},
    {"tiff-bytes", bytesOf(tiffLittle)},
    {"tiff-bytes", bytesOf(tiffBig)},
    {"pdf-bytes", "%PDF"sv},
}};

std::deque<DiagScrubber::TextRule> makeRules() {
    std::deque<DiagScrubber::TextRule> rules;
    auto add = [&](std::string_view name, std::string_view expression, DiagScrubber::TextRule::Needs needs) {
        rules.emplace_back(name, expression, needs);
    };
    add("email", R"([A-Za-z0-9._%+-]{1,64}@[A-Za-z0-9-]{1,63}(?:\.[A-Za-z0-9-]{1,63})+)", {5, "@", ""});
    add("bearer-token", R"((?i)\bbearer\s+[A-Za-z0-9._~+/=-]{6,})", {13, "bB", ""});
    // Stripe secret, publishable and restricted keys; GitHub's personal,
    // OAuth, user-to-server, server-to-server and refresh tokens and its
    // fine-grained personal tokens; Slack's tokens; AWS access key ids;
    // Google API keys and OAuth access tokens.
    add("api-token",
        R"(\b(?:(?:sk|pk|rk)[_-][A-Za-z0-9_-]{8,})"
        R"(|gh[pousr]_[A-Za-z0-9]{8,})"
        R"(|github_pat_[A-Za-z0-9_]{8,})"
        R"(|xox[abprs]-[A-Za-z0-9-]{8,})"
        R"(|AKIA[A-Z0-9]{12,})"
        R"(|AIza[A-Za-z0-9_-]{12,})"
        R"(|ya29\.[A-Za-z0-9_-]{8,}))",
        {11, "", ""});
    add("jwt", R"(eyJ[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]{2,}\.[A-Za-z0-9_-]*)", {9, "", "eyJ"});
    add("cookie-pair", R"([A-Za-z0-9_.%-]{1,64}=[^\s;,"&]+)", {3, "=", ""});
    // A home folder in every spelling a report may carry it: plain, with the
    // slashes escaped as JSON writers may ("\/home\/", escaped again or
    // not), percent-encoded ("%2Fhome%2F", either case, encoded again or
    // not), and so inside file:// URLs too.
    add("home-path", R"((?:\\*/|%(?:25)*2[Ff])(?:Users|home|root)(?:\\*/|%(?:25)*2[Ff]))", {6, "/%", ""});
    add("volume-path", R"(/Volumes/|/run/media/|/media/|/mnt/)", {5, "/", ""});
    add("temp-path", R"((?:/private)?/var/folders/|/private/tmp/|/var/tmp/|/tmp/|/run/user/)", {5, "/", ""});
    add("tilde-path", R"(~/)", {2, "", "~/"});
    add("url", R"((?i)\b[a-z][a-z0-9+.-]{1,15}://)", {5, "", "://"});
    add("user-password", R"([^\s/:@"]{1,64}:[^\s/@"]{1,64}@)", {4, "@", ""});
    add("local-host", R"((?i)\b[a-z0-9-]{1,63}\.local\b)", {7, ".", ""});
    add("ipv4", R"(\b(?:\d{1,3}\.){3}\d{1,3}\b)", {7, ".", ""});
    add("mac-address", R"(\b(?:[0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}\b)", {17, ":-", ""});
    add("base64-run", R"([A-Za-z0-9+/_-]{32,}={0,2})", {32, "", ""});
    add("hex-run", R"([0-9A-Fa-f]{16,})", {16, "", ""});
    add("image-base64", R"(iVBORw0KGgo|/9j/|R0lGOD|UklGR|JVBERi0|ZnR5cGhlaW|ZnR5cG1pZj|ZnR5cGF2aW|(?i)data:[a-z]+/)",
        {4, "", ""});
    return rules;
}

bool breaksHeaderLines(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
           !unicode::isValidUTF8(text);
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A scalar below U+0020 other than tab, line feed and return. In valid UTF-8
// such scalars are single bytes, and no other byte is below 0x20.
bool holdsControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
    });
}

}  // namespace

DiagScrubber::TextRule::TextRule(std::string_view ruleName, std::string_view text, Needs ruleNeeds)
    : name(ruleName),
      expression(text),
      needs(ruleNeeds),
      pattern(text, {.caseInsensitive = false, .timeLimit = scrubStepLimit}) {}

bool DiagScrubber::TextRule::mayMatch(std::string_view text) const {
    // Lengths in bytes: a match of n characters is at least n bytes.
    if (text.size() < needs.length) return false;
    if (!needs.anyOf.empty() && text.find_first_of(needs.anyOf) == std::string_view::npos) return false;
    if (!needs.substring.empty() && text.find(needs.substring) == std::string_view::npos) return false;
    return true;
}

const std::set<std::string, std::less<>>& DiagScrubber::allowedHeaders() {
    static const std::set<std::string, std::less<>> names = {
        "content-type",  "x-app",        "x-app-version", "x-platform",
        "x-diag-reason", "x-diag-scrub", "user-agent",    "accept-language",
    };
    return names;
}

const std::deque<DiagScrubber::TextRule>& DiagScrubber::textRules() {
    static const std::deque<TextRule> rules = makeRules();
    return rules;
}

const std::array<DiagScrubber::Magic, 10>& DiagScrubber::magic() { return magicTable; }

std::vector<DiagScrubber::Hit> DiagScrubber::scanText(std::string_view text, std::string_view place) {
    std::vector<Hit> hits;
    for (const TextRule& rule : textRules()) {
        if (!rule.mayMatch(text)) continue;
        unicode::SharedPattern::Outcome outcome = unicode::SharedPattern::Outcome::noMatch;
        rule.pattern.find(text, &outcome);
        // Text the rule could not finish with was not shown clean.
        if (outcome != unicode::SharedPattern::Outcome::noMatch) hits.push_back({std::string(rule.name), std::string(place)});
    }
    return hits;
}

std::vector<DiagScrubber::Hit> DiagScrubber::scan(std::string_view body,
                                                  const std::map<std::string, std::string>& headers,
                                                  const DiagSabotage& sabotage) {
    std::vector<Hit> hits;
    if (sabotage.scrubberOff) return hits;
    const std::string bodyPlace = "body";
    for (const Magic& m : magicTable)
        if (body.find(m.bytes) != std::string_view::npos) hits.push_back({std::string(m.rule), bodyPlace});
    if (!unicode::isValidUTF8(body)) {
        hits.push_back({"binary-body", bodyPlace});
    } else {
        if (holdsControl(body)) hits.push_back({"control-bytes", bodyPlace});
        auto text = scanText(body, bodyPlace);
        hits.insert(hits.end(), text.begin(), text.end());
    }
    // A std::map orders its names by byte, as passed in: upper case first.
    for (const auto& [name, value] : headers) {
        const bool allowed = allowedHeaders().contains(lowerAscii(name));
        const std::string lengthPlace =
            "header #" +
            std::to_string(unicode::isValidUTF8(name) ? unicode::graphemeCount(name) : name.size()) + "-chars";
        if (breaksHeaderLines(name) || breaksHeaderLines(value))
            hits.push_back({"control-bytes", allowed ? "header " + name : lengthPlace});
        if (!allowed) {
            hits.push_back({"header-not-allowed", lengthPlace});
            continue;
        }
        if (unicode::isValidUTF8(name)) {
            auto onName = scanText(name, "header name " + name);
            hits.insert(hits.end(), onName.begin(), onName.end());
        }
        if (unicode::isValidUTF8(value)) {
            auto onValue = scanText(value, "header " + name);
            hits.insert(hits.end(), onValue.begin(), onValue.end());
        }
    }
    return hits;
}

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

constexpr char pngFile[] = "\x89PNG\r\n\x1A\n";
constexpr char jpegStart[] = "\xFF\xD8\xFF\xE0";

}  // namespace

std::vector<std::string> DiagScrubber::selftest(std::string_view cleanBody,
                                                const std::map<std::string, std::string>& cleanHeaders,
                                                const DiagSabotage& sabotage) {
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
