#pragma once
// The privacy gate of diagnostics reports. A report is scanned when it is
// spooled and again right before it is uploaded, each time over exactly the
// body bytes and the headers that would travel. The scrubber never edits or
// masks anything: it lists what it found, and its callers refuse the whole
// report when the list is not empty.
//
// It looks for embedded images and documents (byte signatures anywhere in the
// body), bodies that are not UTF-8, control characters, 17 text rules (e-mail
// addresses, bearer credentials, service tokens and signed web tokens,
// name=value pairs, home (also escaped or percent-encoded), volume and
// temporary paths of macOS and Linux, URLs
// and credentials inside them, ".local" host names, IPv4 and hardware
// addresses, long Base64 and hexadecimal runs, Base64 images), and any header
// outside a fixed allowlist. A header name or value holding CR, LF or NUL
// (which would add lines to the request) or text that is no UTF-8 is a
// "control-bytes" hit in that header's place. The text rules run on ICU with
// a time limit; a rule that runs out of time counts as a hit, since the text
// was not shown clean.
//
// Stateless: the tables are built once on first use and only read
// afterwards, so every function may run on several threads at once.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "I18n/SharedPattern.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"

namespace orlen {

namespace DiagScrubber {

struct Hit {
    std::string rule;
    // "body", "header name <name>", "header <name>" or "header #<n>-chars"
    // (a header outside the allowlist: only its length, never its name).
    std::string place;

    std::string description() const { return rule + " in " + place; }
    bool operator==(const Hit&) const = default;
};

struct TextRule {
    // What every text the rule matches holds: a text without it is not
    // searched (the answer would be no match).
    struct Needs {
        std::size_t length = 1;
        std::string_view anyOf;      // one of these characters, when given
        std::string_view substring;  // this text, when given
    };
    TextRule(std::string_view name, std::string_view expression, Needs needs);
    std::string_view name;
    std::string_view expression;  // the pattern's text (ICU syntax)
    Needs needs;
    unicode::SharedPattern pattern;

    bool mayMatch(std::string_view text) const;
};

struct Magic {
    std::string_view rule;
    std::string_view bytes;
};

// The eight headers of the upload request, in lower case.
const std::set<std::string, std::less<>>& allowedHeaders();
// The 17 text rules, in table order.
const std::deque<TextRule>& textRules();
// The 10 byte signatures, in table order ("tiff-bytes" once per byte order).
const std::array<Magic, 10>& magic();

// The hits of a body and its headers: signatures, then "binary-body" or
// "control-bytes" and the body's text rules, then header by header (sorted by
// name as passed, upper case first) the hits on its name and on its value.
// `sabotage.scrubberOff` finds nothing.
std::vector<Hit> scan(std::string_view body, const std::map<std::string, std::string>& headers,
                      const DiagSabotage& sabotage);
// One hit per text rule that matches somewhere in `text` (valid UTF-8), in
// table order, each with `place`.
std::vector<Hit> scanText(std::string_view text, std::string_view place);

}  // namespace DiagScrubber

}  // namespace orlen
