#pragma once
// How film matching asks a language model about a file name: the proposal
// type, the answer type (an answer, a refusal or a failure, never an
// exception), the proposer interface, and `BlockingModel`, which lets
// synchronous matching code wait a bounded time for a model's answer.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace orlen {

struct TitleCandidate {
    std::string title;
    std::optional<std::string> year;  // as read or kept, not checked here
    bool operator==(const TitleCandidate&) const = default;
};

template <typename T>
class ModelAnswer {
public:
    enum class Kind { answer, declined, failed };

    static ModelAnswer answer(T value) { return ModelAnswer(Value{std::move(value)}); }
    // The model would not answer this name (a refusal, a guardrail, an
    // unsupported language); the text describes why.
    static ModelAnswer declined(std::string text) { return ModelAnswer(Declined{std::move(text)}); }
    // No answer could be had (no model, the wait timed out, another error).
    static ModelAnswer failed(std::string text) { return ModelAnswer(Failed{std::move(text)}); }

    Kind kind() const { return static_cast<Kind>(state_.index()); }
    // The answer's value; only for an answer.
    const T& value() const { return std::get<Value>(state_).value; }
    // The text of a refusal or failure; empty for an answer.
    const std::string& text() const {
        static const std::string none;
        if (auto* d = std::get_if<Declined>(&state_)) return d->text;
        if (auto* f = std::get_if<Failed>(&state_)) return f->text;
        return none;
    }
    bool operator==(const ModelAnswer&) const = default;

private:
    struct Value {
        T value;
        bool operator==(const Value&) const = default;
    };
    struct Declined {
        std::string text;
        bool operator==(const Declined&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    explicit ModelAnswer(std::variant<Value, Declined, Failed> state) : state_(std::move(state)) {}
    std::variant<Value, Declined, Failed> state_;
};

// Asks a language model about video file names. Both questions block the
// thread they run on and should give up soon after `stop` is requested.
class TitleProposer {
public:
    virtual ~TitleProposer() = default;
    // The titles (and years) the name spells; an empty list when it names no release.
    virtual ModelAnswer<std::vector<TitleCandidate>> propose(const std::string& fileName, std::stop_token stop) = 0;
    // Whether the name is a commercially released film or show.
    virtual ModelAnswer<bool> isRelease(const std::string& fileName, std::stop_token stop) = 0;
};

struct BlockingModel {
    // The text of a time-out: "timed out after 8 s" (the fraction dropped).
    static std::string timedOutText(double seconds);
    // The time-out is not a finite number of seconds that fits 64 bits.
    static bool validTimeout(double seconds);
    // Beyond this the wait has no deadline: the steady clock cannot add it.
    static constexpr double unboundedWait = 1e9;

    // Runs `operation` on a thread of its own and waits for its answer at
    // most `seconds`. Past the time-out the operation is asked to stop, the
    // caller gets failed("timed out after N s"), and a late answer is
    // dropped. An operation that ends without an answer (it threw) gives
    // failed("no answer"). Declined answers come back unchanged.
    template <typename T>
    static ModelAnswer<T> run(double seconds, std::function<ModelAnswer<T>(std::stop_token)> operation) {
        if (!validTimeout(seconds)) return ModelAnswer<T>::failed("invalid time-out");
        // The slot, its lock and its wake-up belong jointly to the caller and
        // to the operation's thread, which may outlive this call.
        struct Shared {
            std::mutex lock;
            std::condition_variable woken;
            bool finished = false;
            std::optional<ModelAnswer<T>> slot;
            std::stop_source stop;
        };
        auto shared = std::make_shared<Shared>();
        try {
            std::thread([shared, operation = std::move(operation)]() mutable {
                std::optional<ModelAnswer<T>> answer;
                try {
                    answer.emplace(operation(shared->stop.get_token()));
                } catch (...) {
                }
                std::lock_guard guard(shared->lock);
                shared->slot = std::move(answer);
                shared->finished = true;
                shared->woken.notify_all();
            }).detach();
        } catch (const std::system_error& e) {
            // No thread could be started: model questions never throw.
            return ModelAnswer<T>::failed(e.what());
        }

        std::unique_lock guard(shared->lock);
        bool inTime = true;
        if (seconds >= unboundedWait) {
            shared->woken.wait(guard, [&] { return shared->finished; });
        } else {
            auto deadline = std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
            inTime = shared->woken.wait_until(guard, deadline, [&] { return shared->finished; });
        }
        if (!inTime) {
            shared->stop.request_stop();
            return ModelAnswer<T>::failed(timedOutText(seconds));
        }
        if (!shared->slot) return ModelAnswer<T>::failed("no answer");
        return std::move(*shared->slot);
    }
};

}  // namespace orlen
