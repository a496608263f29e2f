/*
 * Turns the bytes of an update feed into a checked record and decides whether a version outranks
 * another. The parser reads members one after another: a bad required member ends it with no
 * result, while a bad optional member falls back to a default. The comparison functions all reduce
 * version text to a list of integers first and then compare piece by piece, so text that is not a
 * number still gets a defined order. No state is kept between calls; the only outside fact
 * consulted is the version of the running C library.
 */
#include "UpdaterService/Appcast.hpp"

#include <gnu/libc-version.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "Core/Ascii.hpp"
#include "Platform/HttpClient.hpp"

namespace qx {

namespace {

using Json = nlohmann::json;

// A member of the wrong type is treated like an absent one, so the caller decides once, by the
// missing value, whether that is fatal (a required member) or harmless (an optional one).
std::optional<std::string> stringMember(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The scheme of an absolute address as written (before "://"), when the
// address reads as one the HTTP client can send to.
std::optional<std::string> writtenScheme(const std::string& url) {
    // The letter case is kept as written, because the callers differ: the archive's address
    // accepts "HTTPS", the notes address only "https".
    if (!orlen::HttpClient::isValidURL(url)) return std::nullopt;
    auto colon = url.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return url.substr(0, colon);
}

// The length is checked before any character is read, and signs and spaces are refused. A success
// for positions 17 and 18 therefore also proves that the text holds at least 19 characters.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, so the leap day falls at the end of
    // the counted year. For 2025-03-05: era 5, yoe 25, doy 4, doe 9135, giving 730485 + 9135 -
    // 719468 = 20152 days.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// "+12" gives 12 and "-7" gives -7; "", "-", "1a" and numbers beyond 64 bits give none. The sign
// is taken off by hand because from_chars does not accept a leading "+"; only a minus is put back.
std::optional<std::int64_t> Appcast::strictInteger(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    for (char c : body)
        if (c < '0' || c > '9') return std::nullopt;
    // Read with the sign so that the lowest 64-bit value fits.
    std::string signedText = (negative ? "-" : "") + std::string(body);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (ec != std::errc{} || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

std::optional<double> Appcast::internetDateTime(std::string_view t) {
    // yyyy-mm-ddThh:mm:ss[.frac](Z|+hh:mm|-hh:mm)
    auto year = digits(t, 0, 4), month = digits(t, 5, 2), day = digits(t, 8, 2);
    auto hour = digits(t, 11, 2), minute = digits(t, 14, 2), second = digits(t, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // These fixed positions can be indexed without a length check, since the reads above already
    // proved 19 characters.
    if (t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12 || *day < 1) return std::nullopt;
    int lastDay = monthDays[*month - 1] + (*month == 2 && leapYear(*year) ? 1 : 0);
    // Second 60 is let through for leap seconds; the sum below then makes 23:59:60 equal to the
    // next midnight.
    if (*day > lastDay || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::size_t at = 19;
    double fraction = 0;
    if (at < t.size() && t[at] == '.') {
        std::size_t start = ++at;
        double scale = 0.1;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            fraction += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        // A point must be followed by at least one digit, so "00.Z" is refused while "00.25Z" adds
        // 0.2 + 0.05.
        if (at == start) return std::nullopt;
    }
    if (at >= t.size()) return std::nullopt;
    int offset = 0;
    if (t[at] == 'Z' || t[at] == 'z') {
        ++at;
    } else if (t[at] == '+' || t[at] == '-') {
        auto oh = digits(t, at + 1, 2), om = digits(t, at + 4, 2);
        if (!oh || !om || at + 3 >= t.size() || t[at + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        // The offset is how far local time runs ahead of UTC, so it is subtracted at the end:
        // 14:03 at +02:00 becomes 12:03 UTC.
        offset = (t[at] == '-' ? -1 : 1) * (*oh * 3600 + *om * 60);
        at += 6;
    } else {
        return std::nullopt;
    }
    // Anything left after the zone makes the whole text invalid.
    if (at != t.size()) return std::nullopt;
    std::int64_t days = daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    return static_cast<double>(days * 86400 + *hour * 3600 + *minute * 60 + *second - offset) + fraction;
}

bool Appcast::isVersionText(std::string_view version) {
    if (version.empty() || version.size() > 64 || version == "." || version == "..") return false;
    return std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '+' ||
               c == '_' || c == '-';
    });
}

std::optional<Appcast> Appcast::parse(std::string_view document) {
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line must test before any lookup.
    Json object = Json::parse(document, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return std::nullopt;
    Appcast feed;
    auto version = stringMember(object, "version");
    // The version names the staging folder: letters, digits and ". + _ -"
    // only, so a feed can never point a folder name elsewhere ("1/../x").
    if (!version || !isVersionText(*version)) return std::nullopt;
    feed.version = *version;

    auto build = object.find("build");
    // A build that is absent, fractional, out of range or not a number leaves the default 0 and
    // does not reject the feed.
    if (build != object.end()) {
        // An unsigned number past the 64-bit signed range is no build either.
        if (build->is_number_integer() &&
            (!build->is_number_unsigned() || build->get<std::uint64_t>() <= std::uint64_t(INT64_MAX)))
            feed.build = build->get<std::int64_t>();
        else if (build->is_string())
            feed.build = strictInteger(build->get<std::string>()).value_or(0);
    }

    auto url = stringMember(object, "url");
    if (!url) return std::nullopt;
    auto scheme = writtenScheme(*url);
    if (!scheme || orlen::Ascii::lower(*scheme) != "https") return std::nullopt;
    feed.url = *url;

    auto sha256 = stringMember(object, "sha256");
    if (!sha256) return std::nullopt;
    // Lowered before the check, so a digest written in capitals is accepted and stored in one
    // form.
    feed.sha256 = orlen::Ascii::lower(*sha256);
    if (feed.sha256.size() != 64 ||
        !std::all_of(feed.sha256.begin(), feed.sha256.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;

    feed.minMacOS = stringMember(object, "min_macos");
    feed.minGlibc = stringMember(object, "min_glibc");
    feed.signature = stringMember(object, "signature");
    feed.notes = stringMember(object, "notes");
    if (feed.notes && feed.notes->empty()) feed.notes.reset();
    if (auto notesURL = stringMember(object, "notes_url")) {
        auto s = writtenScheme(*notesURL);
        if (s && *s == "https") feed.notesURL = *notesURL;
    }
    auto critical = object.find("critical");
    feed.critical = critical != object.end() && critical->is_boolean() && critical->get<bool>();
    // A date that cannot be read only leaves the publication time empty.
    if (auto pubdate = stringMember(object, "pubdate")) feed.published = internetDateTime(*pubdate);
    return feed;
}

std::vector<std::int64_t> Appcast::versionPieces(std::string_view version) {
    std::vector<std::int64_t> pieces;
    std::size_t start = 0;
    // The bound includes the end position, where the last piece is empty and dropped: "1.2." gives
    // 1 and 2, "1..3" gives 1 and 3, "1.2b" gives 1 and 0, and empty text gives no pieces.
    while (start <= version.size()) {
        std::size_t dot = version.find('.', start);
        if (dot == std::string_view::npos) dot = version.size();
        std::string_view piece = version.substr(start, dot - start);
        if (!piece.empty()) pieces.push_back(strictInteger(piece).value_or(0));
        start = dot + 1;
    }
    return pieces;
}

// Pieces compare as numbers, so "1.10" comes after "1.9", and the shorter list is padded with
// zeros, so "1.2" equals "1.2.0".
Appcast::Order Appcast::compareVersions(std::string_view a, std::string_view b) {
    auto x = versionPieces(a), y = versionPieces(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        std::int64_t p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? Order::ascending : Order::descending;
    }
    return Order::same;
}

bool Appcast::isNewer(std::string_view feedVersion, std::int64_t feedBuild, std::string_view copyVersion,
                      std::int64_t copyBuild) {
    // The build number breaks a tie only: 1.3 build 5 beats 1.2 build 9, and equal versions need a
    // higher build.
    auto order = compareVersions(feedVersion, copyVersion);
    return order == Order::descending || (order == Order::same && feedBuild > copyBuild);
}

bool Appcast::atLeast(std::string_view running, std::string_view version) {
    if (version.empty()) return true;
    auto want = versionPieces(version), have = versionPieces(running);
    // Both lists become exactly three pieces: "2.35" reads as 2, 35, 0, and a fourth piece is cut
    // off and has no say.
    want.resize(3, 0);
    have.resize(3, 0);
    for (std::size_t i = 0; i < 3; ++i)
        if (have[i] != want[i]) return have[i] > want[i];
    return true;
}

bool Appcast::osAtLeast(std::string_view version) { return atLeast(gnu_get_libc_version(), version); }

}  // namespace qx
