#pragma once
// The rows of Netflix's viewing-activity page read into titles, seasons,
// episodes, title ids and days. Pure text processing: each row is its title
// line, the address of its link and its date text as the page shows them.
// Every scan runs in time linear in its text, whatever the text holds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct NetflixActivityEntry {
    std::string title;  // the show, or the whole line when the row is no episode
    std::optional<std::string> seasonLabel;
    std::optional<std::int64_t> seasonNumber;
    std::optional<std::string> episodeTitle;
    std::optional<std::string> netflixID;  // decimal digits
    std::optional<std::string> day;        // yyyy-MM-dd

    // The app's link scheme and the service's web host, before "/title/<id>".
    static constexpr std::string_view kDeepLinkBase = "nflx://www.netflix.com";

    NetflixActivityEntry() = default;
    explicit NetflixActivityEntry(std::string title) : title(std::move(title)) {}

    bool isEpisode() const { return episodeTitle.has_value(); }
    // A link that opens the title in the service's own app (on a television
    // box); nothing on this system opens it.
    std::optional<std::string> appleTVDeepLink() const;

    bool operator==(const NetflixActivityEntry&) const = default;
};

struct NetflixActivity {
    struct Row {
        std::string title;
        std::optional<std::string> link;
        std::optional<std::string> date;
    };
    struct Parsed {
        std::vector<NetflixActivityEntry> entries;  // in row order
        std::size_t skipped = 0;                    // rows that gave nothing
    };
    struct QuotedTail {
        std::string text;
        std::size_t start = 0;  // byte offset of the opening quote
    };

    // Nothing when the row cannot be read (an empty title line, no title).
    static std::optional<NetflixActivityEntry> parse(std::string_view titleLine,
                                                     std::optional<std::string_view> link,
                                                     std::optional<std::string_view> dateText);
    static Parsed parseAll(const std::vector<Row>& rows);

    // The steps of `parse`.
    // The digits after the first "/title/" or "/reportproblem/" that has any.
    static std::optional<std::string> netflixID(std::optional<std::string_view> link);
    // Month/day/year, a year below 100 taken as 20xx; each piece unsigned digits.
    static std::optional<std::string> isoDay(std::optional<std::string_view> dateText);
    // The text between the last opening quote and a closing quote that ends the line.
    static std::optional<QuotedTail> quotedTail(std::string_view text);
    // The number after the word "season" (any case), one to four digits.
    static std::optional<std::int64_t> seasonNumber(std::string_view label);
};

}  // namespace orlen
