#pragma once
// The send of this computer's channel sign-ins to the account, as a cycle of
// decisions with no input or output of its own: the caller hands the jars and
// the steps that read the binding now in force, read and write the account's
// copy and wait between attempts. A send reads the copy, merges it with the
// travelling jars (SignInFreshness::merge) and writes the result under the
// version it read; a conflict is tried again after a pause, three writes at
// most. The binding (anything with `account` and `session`) is compared before
// each read and after each read, so a send started for one account or one
// sign-in session never writes once either has changed.
//
// Every step takes a continuation and may finish later on any turn of the
// loop; the cycle runs one step at a time and never waits itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ChannelKeys/SignInFreshness.hpp"

namespace orlen {

struct SignInSync {
    static constexpr int maxAttempts = 3;
    static constexpr const char* lockedByAnotherCode =
        "the account's sign-ins are locked with a code this computer does not have";

    // One read of the account's copy.
    template <typename Jar>
    struct Read {
        enum class Kind { absent, held, unreadable };
        Kind kind = Kind::absent;
        std::vector<Jar> jars;      // held
        std::int64_t version = 0;   // absent, held: the version to write against
        std::string reason;         // unreadable

        static Read absent(std::int64_t version) { return {Kind::absent, {}, version, {}}; }
        static Read held(std::vector<Jar> jars, std::int64_t version) { return {Kind::held, std::move(jars), version, {}}; }
        static Read unreadable(std::string reason) { return {Kind::unreadable, {}, 0, std::move(reason)}; }
        bool operator==(const Read&) const = default;
    };

    // One write of the account's copy.
    struct Write {
        enum class Kind { written, failed, conflict };
        Kind kind = Kind::written;
        std::optional<std::int64_t> version;  // written: the new version when known
        std::string reason;                   // failed

        static Write written(std::optional<std::int64_t> version = std::nullopt) { return {Kind::written, version, {}}; }
        static Write failed(std::string reason) { return {Kind::failed, std::nullopt, std::move(reason)}; }
        static Write conflict() { return {Kind::conflict, std::nullopt, {}}; }
    };

    // How a whole send ended.
    struct Outcome {
        enum class Kind { sent, conflictsExhausted, readFailed, writeFailed, accountChanged };
        Kind kind = Kind::accountChanged;
        int attempts = 0;    // sent: the attempt that wrote; conflictsExhausted: maxAttempts
        std::string reason;  // readFailed, writeFailed: the step's sentence unchanged

        static Outcome sent(int attempt) { return {Kind::sent, attempt, {}}; }
        static Outcome conflictsExhausted(int attempts) { return {Kind::conflictsExhausted, attempts, {}}; }
        static Outcome readFailed(std::string reason) { return {Kind::readFailed, 0, std::move(reason)}; }
        static Outcome writeFailed(std::string reason) { return {Kind::writeFailed, 0, std::move(reason)}; }
        static Outcome accountChanged() { return {Kind::accountChanged, 0, {}}; }
        bool succeeded() const { return kind == Kind::sent; }
        bool operator==(const Outcome&) const = default;
    };

    // A copy locked with a code this computer does not hold: replaced as an
    // empty copy when the caller allows it, else refused with the sentence.
    template <typename Jar>
    static Read<Jar> unopenedLockedCopy(std::int64_t version, bool replacesLocked) {
        return replacesLocked ? Read<Jar>::held({}, version) : Read<Jar>::unreadable(lockedByAnotherCode);
    }

    // The steps of one send. `current` gives the binding in force now (none
    // when signed out or without a sync token).
    template <typename Jar, typename Binding>
    struct Steps {
        std::function<std::optional<Binding>()> current;
        std::function<void(const Binding&, std::function<void(Read<Jar>)>)> read;
        std::function<void(const Binding&, const std::vector<Jar>&, std::int64_t version, std::function<void(Write)>)> write;
        std::function<std::string(const Jar&)> id;
        std::function<std::optional<double>(const Jar&)> session;
        std::function<bool(const Jar&)> travels;
        // Waits after the conflict of attempt 1 or 2, then calls on.
        std::function<void(int attempt, std::function<void()>)> pause;
    };
    // Ends with the outcome and, for `sent`, the merged list that was written
    // (empty otherwise). `done` is called exactly once.
    template <typename Jar, typename Binding>
    static void push(const std::vector<Jar>& mine, Binding binding, Steps<Jar, Binding> steps,
                     std::type_identity_t<std::function<void(Outcome, std::vector<Jar>)>> done);

private:
    template <typename Jar, typename Binding>
    struct Cycle;
};

template <typename Jar, typename Binding>
struct SignInSync::Cycle : std::enable_shared_from_this<Cycle<Jar, Binding>> {
    std::vector<Jar> sending;
    Binding binding;
    Steps<Jar, Binding> steps;
    std::function<void(Outcome, std::vector<Jar>)> done;
    int attempt = 1;

    bool bound() const {
        std::optional<Binding> now = steps.current();
        return now && now->account == binding.account && now->session == binding.session;
    }
    void end(Outcome outcome, std::vector<Jar> written = {}) {
        auto finish = std::move(done);
        done = nullptr;
        if (finish) finish(std::move(outcome), std::move(written));
    }
    void run() {
        if (!bound()) return end(Outcome::accountChanged());
        auto self = this->shared_from_this();
        steps.read(binding, [self](Read<Jar> read) { self->afterRead(std::move(read)); });
    }
    void afterRead(Read<Jar> read) {
        if (read.kind == Read<Jar>::Kind::unreadable) return end(Outcome::readFailed(std::move(read.reason)));
        if (!bound()) return end(Outcome::accountChanged());
        std::vector<Jar> merged = SignInFreshness::merge(read.jars, sending, steps.id, steps.session);
        auto self = this->shared_from_this();
        auto kept = std::make_shared<std::vector<Jar>>(merged);
        steps.write(binding, merged, read.version, [self, kept](Write write) { self->afterWrite(write, std::move(*kept)); });
    }
    void afterWrite(const Write& write, std::vector<Jar> merged) {
        switch (write.kind) {
        case Write::Kind::written: return end(Outcome::sent(attempt), std::move(merged));
        case Write::Kind::failed: return end(Outcome::writeFailed(write.reason));
        case Write::Kind::conflict: break;
        }
        if (attempt >= maxAttempts) return end(Outcome::conflictsExhausted(maxAttempts));
        auto self = this->shared_from_this();
        steps.pause(attempt, [self] {
            ++self->attempt;
            self->run();
        });
    }
};

template <typename Jar, typename Binding>
void SignInSync::push(const std::vector<Jar>& mine, Binding binding, Steps<Jar, Binding> steps,
                      std::type_identity_t<std::function<void(Outcome, std::vector<Jar>)>> done) {
    auto cycle = std::make_shared<Cycle<Jar, Binding>>();
    for (const Jar& jar : mine)
        if (steps.travels(jar)) cycle->sending.push_back(jar);
    cycle->binding = std::move(binding);
    cycle->steps = std::move(steps);
    cycle->done = std::move(done);
    cycle->run();
}

}  // namespace orlen
