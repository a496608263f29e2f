#pragma once
// Pure rules shared by the metadata clients: the key state of a final HTTP
// outcome, whether and how long to wait before another attempt, the seconds a
// Retry-After header names, and how long a service must be left alone.
//
// Instants are seconds since 1970-01-01 UTC.
#include <optional>
#include <string_view>

#include "MediaMetadata/ProviderKeyState.hpp"

namespace orlen {

struct ProviderRetry {
    static constexpr int maxAttempts = 3;
    static constexpr double longestWait = 8.0;
    static constexpr double shortRateLimit = 60.0;
    static constexpr double longestCooldown = 3600.0;

    // Status 0 means no HTTP answer arrived.
    static ProviderKeyState state(int status, std::optional<double> retryAfter, bool monthlyCeiling);
    // Seconds to wait before the next attempt, or none when the call stops.
    // `attempts` is the number already made (1 after the first).
    static std::optional<double> nextWait(int attempts, int status, std::optional<double> retryAfter);
    // Decimal seconds, or an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", read
    // without the user's locale) measured from `now` (0 once it has passed).
    // Negative, infinite, hexadecimal or other text gives none.
    static std::optional<double> retryAfter(std::optional<std::string_view> header, double now);
    // How long to hold the service after this final answer, or none.
    static std::optional<double> cooldown(int status, std::optional<double> retryAfter);
};

// An HTTP date in the IMF-fixdate form with the zone GMT (or UTC), as seconds
// since 1970; nullopt for anything else.
std::optional<double> parseHttpDate(std::string_view text);

}  // namespace orlen
