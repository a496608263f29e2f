#pragma once
// The rules that apply an incoming sign-in bundle to this computer channel by
// channel, never wholesale: the fold of a bundle's jars to one jar per
// website-data store, the verdict on one jar against what its store holds now,
// and the walk through a bundle that asks the caller to read and write the
// stores and stops as soon as the account binding the import started under is
// gone. No input or output of its own; `run` does no scheduling: each step
// runs on the thread its previous completion was called on, and only one
// callback is outstanding at a time.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelKeys/SignInFreshness.hpp"

namespace orlen {

struct SignInImport {
    enum class Verdict {
        applied,         // the jar was applied to this computer's store
        keepsOwnSignIn,  // this computer's store holds a live sign-in of its own, which is kept
        copyNotLive,     // the incoming jar holds no live sign-in
        malformed,       // allowed, but one of its cookies is not well formed
        accountChanged,  // the binding was gone before the jar could be applied
        unreadable,      // this computer's cookies of the store could not be read
    };
    static std::string_view rawValue(Verdict verdict);
    // The exact raw value only.
    static std::optional<Verdict> verdictNamed(std::string_view raw);

    // (channel id, verdict), one per jar of the bundle, in jar order.
    using Outcome = std::vector<std::pair<std::string, Verdict>>;
    using StoreOf = std::function<std::string(const std::string& channelID)>;

    // One jar per store key, in the order each key first appeared, carrying
    // the key as its id: the store's own channel's jar wins (a later one over
    // an earlier one); otherwise the strictly later sign-in session at `now`
    // (none counts as the earliest), the first on a tie.
    static std::vector<SignInBundle::Jar> canonical(const std::vector<SignInBundle::Jar>& jars, const StoreOf& storeOf,
                                                    double now);
    // applied, keepsOwnSignIn, copyNotLive or malformed.
    static Verdict verdict(const SignInBundle::Jar& jar, const std::vector<SignInFreshness::Stamp>& existing, double now);

    // What a run asks of its caller. Each completion must be called exactly once.
    class Steps {
    public:
        virtual ~Steps() = default;
        virtual double now() = 0;
        virtual bool stillBound() = 0;
        // This computer's stamps of the channel's store, or none when they could not be read.
        virtual void existing(const std::string& id,
                              std::function<void(std::optional<std::vector<SignInFreshness::Stamp>>)> reply) = 0;
        virtual void apply(const SignInBundle::Jar& jar, std::function<void()> applied) = 0;
        virtual void done(Outcome outcome) = 0;  // called exactly once
    };
    // Walks the bundle's jars strictly in order; after the binding is found
    // gone, this jar and every one not yet taken is accountChanged and nothing
    // more is applied.
    static void run(const SignInBundle& bundle, std::shared_ptr<Steps> steps);
    // The same with the steps given as five callables, in the order of Steps.
    template <class Now, class Bound, class Existing, class Apply, class Done>
    static void run(const SignInBundle& bundle, Now now, Bound bound, Existing existing, Apply apply, Done done) {
        run(bundle, std::make_shared<StepsOf<Now, Bound, Existing, Apply, Done>>(
                        std::move(now), std::move(bound), std::move(existing), std::move(apply), std::move(done)));
    }

private:
    template <class Now, class Bound, class Existing, class Apply, class Done>
    class StepsOf final : public Steps {
    public:
        StepsOf(Now now, Bound bound, Existing existing, Apply apply, Done done)
            : now_(std::move(now)), bound_(std::move(bound)), existing_(std::move(existing)), apply_(std::move(apply)),
              done_(std::move(done)) {}
        double now() override { return now_(); }
        bool stillBound() override { return bound_(); }
        void existing(const std::string& id,
                      std::function<void(std::optional<std::vector<SignInFreshness::Stamp>>)> reply) override {
            existing_(id, std::move(reply));
        }
        void apply(const SignInBundle::Jar& jar, std::function<void()> applied) override {
            apply_(jar, std::move(applied));
        }
        void done(Outcome outcome) override { done_(std::move(outcome)); }

    private:
        Now now_;
        Bound bound_;
        Existing existing_;
        Apply apply_;
        Done done_;
    };
};

}  // namespace orlen
