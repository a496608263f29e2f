#pragma once
// The fault switches of the diagnostics engine's guarantees. Each of the first
// 22 switches, when on, breaks one guarantee, so that the engine's tests can
// break one at a time by name; the last two are read nowhere. Every engine
// object receives a value through its constructor and reads the switch at the
// moment of the decision it concerns. Nothing in the application turns one on:
// no setting, variable or argument selects a switch, so every run has them all
// off.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orlen {

struct DiagSabotage {
    bool scrubberOff = false;
    bool schemaValidationOff = false;
    bool markerCleanupBroken = false;
    bool retryOn400 = false;
    bool dedupeOff = false;
    bool breakerOff = false;
    bool isolationOff = false;
    bool codeCheckOff = false;
    bool finishedTasksNotHeld = false;
    bool sessionPerLaunch = false;
    bool rawNamesOpen = false;
    bool countersNotPersisted = false;
    bool consentNotChecked = false;
    bool heldNotCancelled = false;
    bool unsentSessionNotKept = false;
    bool flushNotSerialized = false;
    bool truncatedReplyDropped = false;
    bool codeLossDeletesSpool = false;
    bool spoolPermissionsDefault = false;
    bool orphanSweepClearsOwn = false;
    bool backwardsClockCounted = false;
    bool unparseableReplyDropped = false;
    bool leftoversKept = false;
    bool childPipeSpins = false;

    static constexpr std::size_t count = 24;
    // The switches' names, in field order.
    static constexpr std::array<std::string_view, count> names = {
        "scrubber-off",
        "schema-off",
        "marker-cleanup-broken",
        "retry-on-400",
        "dedupe-off",
        "breaker-off",
        "isolation-off",
        "code-check-off",
        "hold-off",
        "session-per-launch",
        "raw-names-open",
        "counters-not-persisted",
        "consent-check-off",
        "consent-cancel-off",
        "unsent-session-not-kept",
        "flush-not-serialized",
        "truncated-reply-dropped",
        "code-loss-deletes-spool",
        "spool-permissions-default",
        "orphan-sweep-clears-own",
        "backwards-clock-counted",
        "unparseable-reply-dropped",
        "leftovers-kept",
        "child-pipe-spins",
    };

    // Exactly the switch of that name on (exact, case-sensitive text); none
    // for any other text.
    static std::optional<DiagSabotage> named(std::string_view name);

    // The switch at `index` in field order (index < count).
    bool at(std::size_t index) const;
    bool& at(std::size_t index);

    bool operator==(const DiagSabotage&) const = default;
};

}  // namespace orlen
