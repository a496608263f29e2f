/*
 * Turns the text of one activity row into an entry, with parse as the centre and the other steps
 * feeding it. A quoted tail at the end of the title line marks an episode; what stands before it
 * is split at colons into show title and season label. Without such a tail the whole line becomes
 * the title. The link and date are read independently, so a bad one leaves its field empty and
 * does not lose the row. The functions share no state; parseAll applies parse to the rows in turn
 * and counts those that yield nothing.
 */
#include "MediaLedger/NetflixActivity.hpp"

#include <charconv>
#include <cstdio>

#include "I18n/CharacterClass.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {
namespace {

using unicode::isBlank;

bool isBlankOrLineBreak(char32_t c) { return isBlank(c) || unicode::isLineBreak(c); }
bool isASCIIDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The unsigned decimal number that `piece` is (digits only, no sign, no
// spaces), when it fits.
std::optional<std::int64_t> unsignedNumber(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    // from_chars would accept a leading minus for a signed type, so the characters are checked
    // first. A number too large for 64 bits also gives nothing.
    for (char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// Whether the code point before `pos` (marks that join a character skipped)
// is a word character; false at the start.
bool wordBefore(std::string_view text, std::size_t pos) {
    // Combining marks are stepped over to reach their base, so an "e" followed by a separate
    // accent still counts as a word character.
    while (pos > 0) {
        char32_t c = unicode::previousCodePoint(text, pos);
        if (!unicode::extendsCharacter(c)) return unicode::isWordCharacter(c);
    }
    return false;
}

bool wordAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return false;
    return unicode::isWordCharacter(unicode::nextCodePoint(text, pos));
}

// "season" in any letter case at `pos`; the end of it in `end`.
bool seasonWordAt(std::string_view text, std::size_t pos, std::size_t& end) {
    // `pos` is a copy and `end` is written only on a full match, so a failed attempt leaves the
    // caller's positions alone.
    static constexpr char32_t kWord[] = {U's', U'e', U'a', U's', U'o', U'n'};
    for (char32_t want : kWord) {
        if (pos >= text.size()) return false;
        char32_t c = unicode::nextCodePoint(text, pos);
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        if (c == 0x017F) c = U's';  // the long s folds to s
        if (c != want) return false;
    }
    end = pos;
    return true;
}

// The straight quote serves on both sides, while each curly quote counts only on its own side.
bool isQuote(char32_t c, bool opening) { return c == U'"' || c == (opening ? U'\u201C' : U'\u201D'); }

}  // namespace

std::optional<std::string> NetflixActivityEntry::appleTVDeepLink() const {
    if (!netflixID) return std::nullopt;
    return std::string(kDeepLinkBase) + "/title/" + *netflixID;
}

std::optional<std::string> NetflixActivity::netflixID(std::optional<std::string_view> link) {
    if (!link) return std::nullopt;
    const std::string_view text = *link;
    // A marker with no digits after it does not end the search: "/title/x/title/123" gives "123".
    // Whatever follows the digits is ignored.
    for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/', slash + 1)) {
        std::string_view rest = text.substr(slash + 1);
        std::size_t skip = rest.starts_with("title/") ? 6 : rest.starts_with("reportproblem/") ? 14 : 0;
        if (skip == 0) continue;
        rest.remove_prefix(skip);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits > 0) return std::string(rest.substr(0, digits));
    }
    return std::nullopt;
}

std::optional<std::string> NetflixActivity::isoDay(std::optional<std::string_view> dateText) {
    if (!dateText) return std::nullopt;
    std::string_view text = unicode::trimCodePoints(*dateText, isBlank);
    if (text.empty()) return std::nullopt;
    std::optional<std::int64_t> parts[3];
    std::size_t count = 0, start = 0;
    for (;;) {
        std::size_t slash = text.find('/', start);
        // Tested before storing, so a fourth piece, as in "1/2/3/4", is refused instead of written
        // past the array.
        if (count == 3) return std::nullopt;
        parts[count++] = unsignedNumber(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (count != 3 || !parts[0] || !parts[1] || !parts[2]) return std::nullopt;
    const std::int64_t month = *parts[0], day = *parts[1];
    std::int64_t year = *parts[2];
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // With "3/7/24" the year becomes 2024 and the result is "2024-03-07".
    if (year < 100) year += 2000;
    char out[48];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day));
    return std::string(out);
}

std::optional<NetflixActivity::QuotedTail> NetflixActivity::quotedTail(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t end = text.size();
    // previousCodePoint moves `end` back over the closing quote, so from here on `end` marks where
    // the inner text stops.
    if (!isQuote(unicode::previousCodePoint(text, end), false)) return std::nullopt;
    // Walk back from before the closing quote to the nearest opening quote that
    // stands as a character of its own (no mark joined to it).
    std::size_t pos = end;
    bool joined = false;  // the code point after the one being looked at joins it
    while (pos > 0) {
        const std::size_t after = pos;
        char32_t c = unicode::previousCodePoint(text, pos);
        // Walking backwards meets a mark before the character it joins, so `joined` tells whether
        // this quote carries one. For `Show: "Pilot"` the walk stops at the quote at offset 6 and
        // the text is "Pilot".
        if (!joined && isQuote(c, true)) {
            std::string_view inner = unicode::trimCodePoints(text.substr(after, end - after), isBlank);
            if (inner.empty()) return std::nullopt;
            return QuotedTail{std::string(inner), pos};
        }
        joined = unicode::extendsCharacter(c);
    }
    return std::nullopt;
}

std::optional<std::int64_t> NetflixActivity::seasonNumber(std::string_view label) {
    for (std::size_t pos = 0; pos < label.size();) {
        const std::size_t here = pos;
        unicode::nextCodePoint(label, pos);
        std::size_t after = 0;
        // A match inside a longer word is refused and the scan goes on, so "Preseason 2" gives
        // nothing by itself but a later separate "Season 2" still counts.
        if (!seasonWordAt(label, here, after) || wordBefore(label, here)) continue;
        // One or more white-space characters, then one to four digits that end a word.
        std::size_t at = after, spaces = 0;
        while (at < label.size()) {
            std::size_t next = at;
            if (!unicode::isWhiteSpace(unicode::nextCodePoint(label, next))) break;
            at = next;
            ++spaces;
        }
        // White space is required, so neither "Season2" nor "Seasons 2" matches.
        if (spaces == 0) continue;
        std::size_t digits = 0;
        while (at + digits < label.size() && isASCIIDigit(static_cast<unsigned char>(label[at + digits]))) ++digits;
        // "Season 12345" fails on its length and "Season 2b" on the letter after the digit; both
        // send the scan on to the next position.
        if (digits < 1 || digits > 4 || wordAt(label, at + digits)) continue;
        return unsignedNumber(label.substr(at, digits));
    }
    return std::nullopt;
}

std::optional<NetflixActivityEntry> NetflixActivity::parse(std::string_view titleLine,
                                                           std::optional<std::string_view> link,
                                                           std::optional<std::string_view> dateText) {
    const std::string_view line = unicode::trimCodePoints(titleLine, isBlankOrLineBreak);
    if (line.empty()) return std::nullopt;
    auto id = netflixID(link);
    auto day = isoDay(dateText);

    auto tail = quotedTail(line);
    // No quoted tail means no episode: the title takes the line unsplit, so colons in a film's
    // name survive.
    if (!tail) {
        NetflixActivityEntry entry{std::string(line)};
        entry.netflixID = std::move(id);
        entry.day = std::move(day);
        return entry;
    }

    std::string_view head = line.substr(0, tail->start);
    while (!head.empty() && (head.front() == ' ' || head.front() == ':')) head.remove_prefix(1);
    while (!head.empty() && (head.back() == ' ' || head.back() == ':')) head.remove_suffix(1);

    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        // Blank pieces are dropped, so doubled colons create no empty title part or label.
        std::size_t colon = head.find(':', start);
        std::string_view piece =
            unicode::trimCodePoints(head.substr(start, colon == std::string_view::npos ? colon : colon - start), isBlank);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }

    NetflixActivityEntry entry;
    if (pieces.empty()) {
        entry.title = std::string(head);
    } else if (pieces.size() == 1) {
        entry.title = std::string(pieces[0]);
    } else {
        // The last piece is the season label and the rest are rejoined: `Show: Part A: Season 2:
        // "Pilot"` gives title "Show: Part A" and label "Season 2". With a single piece there is
        // no label.
        entry.seasonLabel = std::string(pieces.back());
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            if (i > 0) entry.title += ": ";
            entry.title += pieces[i];
        }
    }
    // A line holding only a quoted text, such as `"Pilot"`, has no show before it and is refused
    // here.
    if (entry.title.empty()) return std::nullopt;
    // The label is kept even when no number is found in it.
    if (entry.seasonLabel) entry.seasonNumber = seasonNumber(*entry.seasonLabel);
    entry.episodeTitle = std::move(tail->text);
    entry.netflixID = std::move(id);
    entry.day = std::move(day);
    return entry;
}

NetflixActivity::Parsed NetflixActivity::parseAll(const std::vector<Row>& rows) {
    Parsed out;
    out.entries.reserve(rows.size());
    for (const auto& row : rows) {
        auto entry = parse(row.title, row.link ? std::optional<std::string_view>(*row.link) : std::nullopt,
                           row.date ? std::optional<std::string_view>(*row.date) : std::nullopt);
        // Entries and skipped add up to the number of rows, but once a row is skipped an entry's
        // index no longer equals its row's.
        if (entry) out.entries.push_back(std::move(*entry));
        else ++out.skipped;
    }
    return out;
}

}  // namespace orlen
