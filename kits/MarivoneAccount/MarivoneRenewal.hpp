#pragma once
// Renewal of the account token at "/native/renew": simultaneous renewals of
// one token share one request, an answer that arrives after the sign-in
// changed stores nothing, and a refusal by the service ends the session on
// this computer as a sign-out does (without advancing the sign-in
// generation). Requests run on the kit's renewal queue; every completion
// runs later, on the main loop.
//
// keepSignInFresh() renews by itself once the token is `autoRenewAge` old,
// one renewal at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marivone {

class MarivonePro;

class MarivoneRenewal {
public:
    struct RenewResult {
        enum class Kind { renewed, refused, failed, notSignedIn };
        Kind kind = Kind::notSignedIn;
        // The refusal's reason or the failure's sentence.
        std::string text;

        static RenewResult renewed() { return {Kind::renewed, {}}; }
        static RenewResult refused(std::string reason) { return {Kind::refused, std::move(reason)}; }
        static RenewResult failed(std::string why) { return {Kind::failed, std::move(why)}; }
        static RenewResult notSignedIn() { return {Kind::notSignedIn, {}}; }
        bool operator==(const RenewResult&) const = default;
    };
    using Completion = std::function<void(const RenewResult&)>;

    static constexpr double defaultAutoRenewAge = 604800;  // 7 days
    static constexpr double requestLimit = 30;
    static constexpr const char* changedLine = "The sign-in changed while renewing";
    static constexpr const char* changedNothingSavedLine = "The sign-in changed while renewing; nothing was saved";

    explicit MarivoneRenewal(MarivonePro& kit) : kit_(kit) {}
    MarivoneRenewal(const MarivoneRenewal&) = delete;
    MarivoneRenewal& operator=(const MarivoneRenewal&) = delete;

    // Renews the current token. Any thread.
    void renewToken(Completion completion);
    // Renews only when the current token's "iat" is at least `seconds` old;
    // a younger token answers renewed without a request. Any thread.
    void renewIfOlder(double seconds, Completion completion);
    // The automatic renewal step, safe to call often. Main thread.
    void keepSignInFresh();

    // None turns the automatic renewal off. Main thread.
    std::optional<double> autoRenewAge() const { return autoRenewAge_; }
    void setAutoRenewAge(std::optional<double> seconds) { autoRenewAge_ = seconds; }
    bool autoRenewInFlight() const { return autoRenewInFlight_; }

private:
    // What an answer of the service means for the renewal of `token` begun
    // in sign-in generation `generation`, with the session changed to match
    // (on the renewal queue).
    RenewResult answer(const std::string& token, std::uint64_t generation, int status, const std::string& body);
    // Hands `result` to every completion waiting for `token`, in call order,
    // in one job on the main loop.
    void finish(const std::string& token, const RenewResult& result);
    // Under the renewal lock: whether the session is still the one the
    // renewal of `token` began in.
    bool unchanged(const std::string& token, std::uint64_t generation);

    MarivonePro& kit_;
    // Token to the completions waiting for its renewal; a key is present
    // exactly while its request is on the wire. Under the renewal lock.
    std::map<std::string, std::vector<Completion>> waiters_;
    // Main thread only.
    std::optional<double> autoRenewAge_ = defaultAutoRenewAge;
    bool autoRenewInFlight_ = false;
};

}  // namespace marivone
