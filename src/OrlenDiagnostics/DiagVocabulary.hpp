#pragma once
// The fixed vocabulary of diagnostics reports: the usage events and failure
// names the counters count, why a report is made, the coarse length of the
// session it describes, the five duration buckets of a timed event and one
// event's counts. Each name type has a fixed case order (`allCases`) and a
// wire name per case (`rawValue`); building a case from a wire name needs an
// exact, case-sensitive match.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orlen {

namespace diagwire {

// The case of `T` whose wire name is `text`, or none.
template <class T>
constexpr std::optional<T> lookup(std::string_view text) {
    for (std::size_t i = 0; i < T::wireNames.size(); ++i)
        if (T::wireNames[i] == text) return T(static_cast<typename T::Case>(i));
    return std::nullopt;
}

template <class T>
constexpr std::array<T, T::wireNames.size()> cases() {
    std::array<T, T::wireNames.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = T(static_cast<typename T::Case>(i));
    return out;
}

}  // namespace diagwire

// A name type: the case converts to its enumerator, so it compares, orders
// and switches like one.
#define ORLEN_DIAG_NAME_TYPE(Type)                                                                  \
    constexpr Type() = default;                                                                     \
    constexpr Type(Case c) : value(c) {}                                                            \
    constexpr operator Case() const { return value; }                                               \
    /* A value outside the cases (made by a cast) has no wire name. */                           \
    constexpr std::string_view rawValue() const {                                                   \
        const auto i = static_cast<std::size_t>(value);                                             \
        return i < wireNames.size() ? wireNames[i] : std::string_view{};                            \
    }                                                                                               \
    static constexpr std::optional<Type> fromRaw(std::string_view text) { return diagwire::lookup<Type>(text); } \
    static constexpr std::array<Type, wireNames.size()> allCases() { return diagwire::cases<Type>(); } \
    Case value{}

struct UsageEvent {
    enum Case : std::uint8_t {
        appLaunch,
        quickPlayerOpen,
        channelOpen,
        libraryPlay,
        remoteCommand,
        settingsOpen,
        searchUsed,
        signInsSent,
        signInsBrought,
        diagnosticsSent,
    };
    static constexpr std::array<std::string_view, 10> wireNames = {
        "app-launch",   "quick-player-open", "channel-open", "library-play",     "remote-command",
        "settings-open", "search-used",      "sign-ins-sent", "sign-ins-brought", "diagnostics-sent",
    };
    // Whether the event's spans are timed: only a timed event carries
    // duration buckets.
    constexpr bool timed() const { return value == channelOpen || value == libraryPlay; }
    ORLEN_DIAG_NAME_TYPE(UsageEvent);
};

struct FailureName {
    enum Case : std::uint8_t {
        playbackError,
        channelPageFailed,
        signInsSendFailed,
        signInsBringFailed,
        diagnosticsBlocked,
        diagnosticsDropped,
    };
    static constexpr std::array<std::string_view, 6> wireNames = {
        "playback-error",        "channel-page-failed", "sign-ins-send-failed",
        "sign-ins-bring-failed", "diagnostics-blocked", "diagnostics-dropped",
    };
    ORLEN_DIAG_NAME_TYPE(FailureName);
};

// Why a report is made: an automatic report about a previous session that did
// not end in an orderly way, or one the user asked for.
struct DiagReason {
    enum Case : std::uint8_t { uncleanExit, userRequest };
    static constexpr std::array<std::string_view, 2> wireNames = {"unclean-exit", "user-request"};
    ORLEN_DIAG_NAME_TYPE(DiagReason);
};

// The coarse length of a session.
struct SessionLength {
    enum Case : std::uint8_t { under1Minute, under10Minutes, under1Hour, under6Hours, longer, unknown };
    static constexpr std::array<std::string_view, 6> wireNames = {"under-1m", "under-10m", "under-1h",
                                                                  "under-6h", "longer",    "unknown"};
    // The bucket of a length in seconds; `unknown` when missing, negative,
    // infinite or not a number.
    static SessionLength bucket(std::optional<double> seconds);
    ORLEN_DIAG_NAME_TYPE(SessionLength);
};

#undef ORLEN_DIAG_NAME_TYPE

// The bucket of one timed span; written only as an index into a counter's
// `durations`, never by name.
struct DurationBucket {
    enum Case : std::uint8_t { under10Seconds, under1Minute, under10Minutes, under1Hour, longer };
    static constexpr std::size_t count = 5;

    constexpr DurationBucket() = default;
    constexpr DurationBucket(Case c) : value(c) {}
    constexpr operator Case() const { return value; }
    constexpr int rawValue() const { return static_cast<int>(value); }
    static constexpr std::optional<DurationBucket> fromRaw(std::int64_t raw) {
        if (raw < 0 || raw >= static_cast<std::int64_t>(count)) return std::nullopt;
        return DurationBucket(static_cast<Case>(raw));
    }
    static constexpr std::array<DurationBucket, count> allCases() {
        return {under10Seconds, under1Minute, under10Minutes, under1Hour, longer};
    }
    // A negative, infinite or non-number span falls in the first bucket.
    static DurationBucket of(double seconds);

    Case value{};
};

// The counts of one usage event: how often it happened, and for a timed
// event the finished spans per duration bucket (exactly five entries).
struct CounterSnapshot {
    std::int64_t count = 0;
    std::optional<std::vector<std::int64_t>> durations;

    bool operator==(const CounterSnapshot&) const = default;
};

}  // namespace orlen
