#pragma once
// The update feed: one JSON object the maker's update service publishes per
// application key (<feed origin>/<app key>/appcast.json), validated into an
// Appcast, and the version rules the check compares with. Pure: the feed's
// bytes come in as an argument.
//
// Members: "version", "url" (https), "sha256" (64 characters, read in lower
// case) are required; "build" (an integer number or a decimal integer text),
// "notes", "notes_url" (https, lower-case scheme), "min_macos" (parsed,
// unused here), "min_glibc" (the lowest C library version that runs the
// build), "signature" (the archive's), "critical" and "pubdate" (an internet
// date-time) are optional and fall back as each rule says; other members are
// ignored, so older readers skip the ones added later.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct Appcast {
    std::string version;
    std::int64_t build = 0;
    std::string url;
    std::string sha256;
    std::optional<std::string> minMacOS;
    std::optional<std::string> minGlibc;
    std::optional<std::string> signature;
    std::optional<std::string> notes;
    std::optional<std::string> notesURL;
    bool critical = false;
    std::optional<double> published;  // seconds since 1970

    // Whether `version` may name a staging folder: 1 to 64 letters, digits or
    // ". + _ -", and not "." or "..".
    static bool isVersionText(std::string_view version);
    // The feed document validated member by member in the order above; none
    // when it is not JSON, not an object, or a required member is missing or
    // invalid.
    static std::optional<Appcast> parse(std::string_view document);

    // The ordering of version text `a` against `b`: pieces split at ".",
    // empty pieces dropped, each a decimal integer (else 0), a missing piece 0.
    enum class Order { ascending, same, descending };
    static Order compareVersions(std::string_view a, std::string_view b);
    static std::vector<std::int64_t> versionPieces(std::string_view version);
    // True when (version, build) of a feed is newer than a copy's.
    static bool isNewer(std::string_view feedVersion, std::int64_t feedBuild, std::string_view copyVersion,
                        std::int64_t copyBuild);

    // An optional "+" or "-" then decimal digits only, in the 64-bit range.
    static std::optional<std::int64_t> strictInteger(std::string_view text);
    // An internet date-time ("2025-03-05T14:03:00Z", fractions and offsets
    // allowed) as seconds since 1970.
    static std::optional<double> internetDateTime(std::string_view text);

    // Whether the C library this process runs on is at least `version` (its
    // first three pieces; an empty text is true).
    static bool osAtLeast(std::string_view version);
    // The same rule against a given running version.
    static bool atLeast(std::string_view running, std::string_view version);
};

}  // namespace qx
