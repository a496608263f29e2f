#pragma once
// The timing rules of a device-code sign-in: the polling interval and the
// code's life from the start reply, how long one token request may take,
// the waits after "slow down" (429) and after transport failures, and the
// floor of every wait. No I/O: the flow (MarivoneDeviceCodeSignIn) applies
// them.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marivone {

struct MarivoneDeviceCodeRules {
    static constexpr double defaultInterval = 5;
    static constexpr double minimumInterval = 3;
    static constexpr double defaultLife = 600;
    static constexpr double requestCeiling = 30;
    static constexpr double waitCeiling = 60;
    static constexpr double waitFloor = 0.5;
    // Consecutive transport failures that still poll on; one more ends it.
    static constexpr int transportFailuresTolerated = 12;

    // The start reply's "interval" (a number; 5 otherwise), never below 3.
    static double interval(const nlohmann::json& reply);
    // The start reply's "expires_in" (a number; 600 otherwise).
    static double life(const nlohmann::json& reply);
    // The time-out of one token request: four intervals, at most 30 s.
    static double tokenRequestLimit(double every);
    // "Retry-After" as seconds when the whole value is one finite number;
    // none for a date, blanks around the number or any other text.
    static std::optional<double> retryAfter(const std::optional<std::string>& header);
    // The wait a 429 asks for: Retry-After (else two intervals), at most
    // 60 s and never below the interval.
    static double slowDownWait(std::optional<double> retryAfter, double every);
    // The wait after the `n`th consecutive transport failure: the interval
    // doubled n times (at most five), at most 60 s, plus `jitter` (0 to 1 s).
    static double transportWait(int n, double every, double jitter);
    // When the next poll runs: `after`, cut to the time left before the
    // deadline, never below the 0.5 s floor.
    static double nextPollDelay(double after, double timeLeft);
};

}  // namespace marivone
