#pragma once
// Turns the older Up Next files ("shows.json", "watch-days.json") into one
// ledger document whose operations carry the given device id.
#include <cstdint>
#include <optional>
#include <string_view>

#include "MediaLedger/LedgerDocument.hpp"

namespace orlen {

struct Migration {
    // Seconds between 1970-01-01 and 2001-01-01, the epoch of the legacy dates.
    static constexpr double kLegacyEpoch = 978307200.0;

    // Throws JsonDecodingError (a file does not read) or LedgerError (an
    // operation fails its check). A show listed more than once becomes one
    // follow (the earliest added) and at most one seen mark (the latest seen).
    static LedgerDocument fromLegacy(std::string_view showsJSON, std::optional<std::string_view> watchDaysJSON,
                                     std::string_view deviceId);
    // Unix time of the day's midnight in UTC, formed leniently; 0 when the text
    // makes no date.
    static std::int64_t midnightUTC(std::string_view day);
};

}  // namespace orlen
