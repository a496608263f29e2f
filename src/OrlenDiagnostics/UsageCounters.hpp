#pragma once
// The process's usage counts: how often the main features are used, how long
// the two timed activities last (five duration buckets), and how often the
// named failures occur, kept across launches in "usage.json" of the
// diagnostics folder until the user clears them.
//
// Counting is safe from any thread and never waits for the disk: one lock and
// one map update. The first change after a write schedules one write 2 s
// later on the serial queue "orlen.diagnostics.usage"; every change of those
// 2 s shares it. `flush()` and `reset()` write on the calling thread. Every
// take-a-snapshot-and-write runs under `writeLock`, so snapshots land on disk
// in the order they were taken: an older state never replaces a newer one.
// Lock order: `writeLock` first, then `lock`; counting never takes
// `writeLock`.
//
// The file: one compact object with sorted keys, "events" (event name to
// {"count"} plus "durations", five integers, for a timed event), "failures"
// (failure name to count) and "since" (seconds since 1970). Names are kept as
// plain text, so a name this build does not know is written back unchanged;
// the typed views leave it out.
//
// An instance is made off; the hub turns it on once its start succeeded, and
// nothing turns it off again. Off, it counts and writes nothing.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/DiagVocabulary.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

// What a subsystem counts through: the hub's counters once it has started,
// nothing before.
class UsageCounting {
public:
    virtual ~UsageCounting() = default;
    virtual void record(UsageEvent event) = 0;
    virtual void fail(FailureName name) = 0;
    virtual void start(UsageEvent event) = 0;
    virtual void stop(UsageEvent event) = 0;
};

class UsageCounters final : public UsageCounting, public std::enable_shared_from_this<UsageCounters> {
public:
    static constexpr const char* fileName = "usage.json";
    static constexpr const char* queueName = "orlen.diagnostics.usage";
    static constexpr double writeDelay = 2.0;

    struct State {
        double since = 0;  // seconds since 1970
        std::map<std::string, CounterSnapshot> events;
        std::map<std::string, std::int64_t> failures;

        // The entries this build knows, every value within 0 to
        // DiagSchema::maxCount; a timed event with exactly five buckets (the
        // stored ones, zeros for missing ones), an untimed one with none.
        std::map<UsageEvent, CounterSnapshot> usage() const;
        std::map<FailureName, std::int64_t> failureCounts() const;

        bool operator==(const State&) const = default;
    };

    using Now = std::function<double()>;  // seconds since 1970 (the wall clock)

    struct Options {
        DiagSabotage sabotage;
        // Runs between taking a snapshot and writing it, on the writing
        // thread, with `writeLock` held and `lock` not; it must not flush or
        // reset on that thread.
        std::function<void()> betweenSnapshotAndWrite;
    };

    // Loads the state from `url` (a new period from now() when the file is
    // missing or unreadable; nothing is written).
    static std::shared_ptr<UsageCounters> make(std::filesystem::path url, bool enabled, Now now, Options options);

    const std::filesystem::path& url() const { return url_; }
    bool enabled() const { return enabled_.load(); }
    // Turns counting on, for the life of the instance (the hub, once).
    void enable() { enabled_.store(true); }

    void record(UsageEvent event) override;
    // True when `rawName` is an event's wire name (exact case), which is then
    // counted; false otherwise, and nothing changes.
    bool record(std::string_view rawName);
    void fail(FailureName name) override;
    // Counts the event; for a timed event also opens its span, closing an
    // open one first.
    void start(UsageEvent event) override;
    // Closes the event's open span, if any, and adds its length.
    void stop(UsageEvent event) override;
    // One finished span of a timed event; ignored for an untimed one.
    void addDuration(UsageEvent event, double seconds);

    State snapshot() const;
    // Writes the current state now, after any write under way; returns when
    // the file is written.
    void flush();
    // A new counting period with no counts and no open spans, written at once.
    void reset();

    static std::optional<State> load(const std::filesystem::path& url);
    static void write(const State& state, const std::filesystem::path& url, const DiagSabotage& sabotage);

    struct Passkey {
    private:
        Passkey() = default;
        friend class UsageCounters;
    };
    UsageCounters(Passkey, std::filesystem::path url, bool enabled, Now now, Options options);

private:
    friend class DiagnosticsHub;
    // Counts `name` and writes the file at once, whether counting is on or
    // not, leaving `enabled` as it is: the hub's one count of a refused
    // automatic report, made before counting is switched on.
    void failAndFlushAnyway(FailureName name);

    void mutate(const std::function<void(State&)>& change);
    void closeSpan(UsageEvent event, std::optional<double> openedAt, double at);
    void snapshotAndWrite();

    const std::filesystem::path url_;
    std::atomic<bool> enabled_;
    mutable std::mutex lock_;
    State state_;
    std::map<UsageEvent, double> spans_;
    bool writeScheduled_ = false;
    std::mutex writeLock_;
    const std::function<void()> betweenSnapshotAndWrite_;
    const DiagSabotage sabotage_;
    const Now now_;
    // Last, so that it ends first: a write task still queued then finds no
    // instance.
    SerialQueue writeQueue_;
};

}  // namespace orlen
