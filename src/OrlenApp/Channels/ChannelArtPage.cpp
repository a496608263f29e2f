/*
 * Picks icon links and meta properties out of raw HTML without building a document. For icons, a
 * plain scan cuts out one link tag at a time and small patterns read its attributes; touch icons
 * are collected directly, the others are sorted by size and put after them. For a property, one
 * pattern built from its name runs over the whole page.
 */
#include "Channels/ChannelArtPage.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {
using unicode::SharedPattern;

namespace {
// The first capture of `pattern` in `text`, when it matched.
std::optional<std::string> capture(const SharedPattern& pattern, std::string_view text) {
    auto m = pattern.find(text);
    // A group that took no part gives nothing, but one that matched empty text, as in href="",
    // gives an empty string.
    if (!m || m->groups.size() < 2 || !m->groups[1]) return std::nullopt;
    return std::string(m->groups[1]->of(text));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Where "<link" starts, in any letter case, at or after `from`.
std::size_t findLink(std::string_view html, std::size_t from) {
    static constexpr std::string_view word = "<link";
    for (std::size_t i = html.find('<', from); i != std::string_view::npos; i = html.find('<', i + 1)) {
        // Fewer than five bytes are left, and any later '<' would have fewer still.
        if (html.size() - i < word.size()) return std::string_view::npos;
        bool same = true;
        for (std::size_t k = 1; k < word.size() && same; ++k)
            same = std::tolower(static_cast<unsigned char>(html[i + k])) == word[k];
        if (same) return i;
    }
    return std::string_view::npos;
}

// Pages come from outside: every match gets ICU's time limit (about 50 ms).
constexpr std::int32_t patternLimit = 50;
}  // namespace

std::vector<std::string> ChannelArtPage::iconHrefs(std::string_view html) {
    static const SharedPattern rel(R"(\brel\s*=\s*["']([^"']*)["'])", {.caseInsensitive = true, .timeLimit = patternLimit});
    static const SharedPattern href(R"(\bhref\s*=\s*["']([^"']*)["'])",
                                    {.caseInsensitive = true, .timeLimit = patternLimit});
    static const SharedPattern sizes(R"(\bsizes\s*=\s*["']([^"']*)["'])",
                                     {.caseInsensitive = true, .timeLimit = patternLimit});
    std::vector<std::string> touch;
    std::vector<std::pair<long, std::string>> sized;
    if (!unicode::isValidUTF8(html)) return {};
    // The tags `<link[^>]+>` would find, in page order, by a plain scan: one
    // pass over the page however many tags it holds.
    std::size_t from = 0;
    while (from < html.size()) {
        std::size_t at = findLink(html, from);
        if (at == std::string_view::npos) break;
        std::size_t end = html.find('>', at + 5);
        if (end == std::string_view::npos) break;  // no later tag can close either
        if (end == at + 5) {                       // "<link>" holds nothing
            from = at + 1;
            continue;
        }
        std::string_view tag = html.substr(at, end + 1 - at);
        // Moved on before the checks, so a tag skipped below is not scanned again.
        from = end + 1;
        auto r = capture(rel, tag);
        // This is a substring test, so "shortcut icon" counts as well.
        if (!r || lower(*r).find("icon") == std::string::npos) continue;
        auto h = capture(href, tag);
        if (!h) continue;
        if (lower(*r).find("apple-touch-icon") != std::string::npos) {
            touch.push_back(*h);
            continue;
        }
        std::string sz = capture(sizes, tag).value_or("0");
        // "192x192 512x512" gives "192"; "any" has no x, stays whole and fails the digit test,
        // leaving 0.
        std::string first = sz.substr(0, sz.find('x'));
        long size = 0;
        // At most nine digits reach stol, and 999999999 fits even a 32-bit long, so the conversion
        // can't throw.
        bool digits = !first.empty() && first.size() < 10 &&
                      std::all_of(first.begin(), first.end(), [](unsigned char c) { return std::isdigit(c); });
        if (digits) size = std::stol(first);
        sized.emplace_back(size, *h);
    }
    std::stable_sort(sized.begin(), sized.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [size, h] : sized) touch.push_back(h);
    return touch;
}

std::optional<std::string> ChannelArtPage::metaContent(std::string_view html, std::string_view property) {
    if (!unicode::isValidUTF8(html)) return std::nullopt;
    std::string quoted;
    for (char c : property) {
        // Escapes pattern characters so the name matches literally: "a.b" becomes "a\.b" and does
        // not match "axb".
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    // Built on each call because it contains the property name. The content needs at least one
    // character, so a tag with empty content is passed over.
    SharedPattern pattern(R"(<meta[^>]+property=["'])" + quoted + R"(["'][^>]+content=["']([^"']+)["'])",
                          {.caseInsensitive = true, .timeLimit = patternLimit});
    auto found = capture(pattern, html);
    if (!found) return std::nullopt;
    std::string out;
    // One pass, so decoded text is not decoded again: "&amp;amp;" becomes "&amp;". Other entities
    // stay as written.
    for (std::size_t i = 0; i < found->size();) {
        if (found->compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 5;
        } else {
            out += (*found)[i++];
        }
    }
    return out;
}

}  // namespace orlen
