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

}  // namespace orlen
