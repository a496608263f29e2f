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
    struct Steps {
        std::function<double()> now;
        std::function<bool()> stillBound;
        // This computer's stamps of the channel's store, or none when they could not be read.
        std::function<void(const std::string& id, std::function<void(std::optional<std::vector<SignInFreshness::Stamp>>)>)>
            existing;
        std::function<void(const SignInBundle::Jar& jar, std::function<void()>)> apply;
        std::function<void(Outcome)> done;  // called exactly once
    };
    // Walks the bundle's jars strictly in order; after the binding is found
    // gone, this jar and every one not yet taken is accountChanged and nothing
    // more is applied.
    static void run(const SignInBundle& bundle, Steps steps);

    static std::vector<std::string> selftest();
};

}  // namespace orlen
