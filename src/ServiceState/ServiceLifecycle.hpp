#pragma once
// The run state of one repeatable background job: idle, working, ready or
// failed with a sentence, how many runs began, and whether one more run is owed
// because a request arrived while a run was working.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orlen {

struct ServiceLifecycle {
    using Date = std::chrono::system_clock::time_point;

    struct Phase {
        enum class Kind { idle, working, ready, failed };
        Kind kind = Kind::idle;
        std::string sentence;  // only for failed

        static Phase idle() { return {}; }
        static Phase working() { return {Kind::working, {}}; }
        static Phase ready() { return {Kind::ready, {}}; }
        static Phase failed(std::string s) { return {Kind::failed, std::move(s)}; }
        bool operator==(const Phase& o) const {
            return kind == o.kind && (kind != Kind::failed || sentence == o.sentence);
        }
    };

    Phase phase;
    std::int64_t attempts = 0;
    bool pending = false;
    std::optional<Date> lastComplete;

    // True: run the job now. False: a run is under way; the request is folded in.
    bool begin();
    // Ends a run (a sentence for a failure, none for success); true when one
    // more run is owed.
    bool finish(const std::optional<std::string>& failure, Date at);

    bool isWorking() const { return phase.kind == Phase::Kind::working; }
    std::optional<std::string> problem() const {
        if (phase.kind == Phase::Kind::failed) return phase.sentence;
        return std::nullopt;
    }
    bool canRetry() const { return phase.kind == Phase::Kind::failed; }

    bool operator==(const ServiceLifecycle&) const = default;
};

}  // namespace orlen
