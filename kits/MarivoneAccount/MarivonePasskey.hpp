#pragma once
// Signing in with a passkey. Where the platform has a passkey ceremony of
// its own (a PasskeyCeremony given to the kit), the service's WebAuthn
// options ("/native/passkey/options") go to it and the signed assertion back
// to the service ("/native/passkey/token"), which answers with the account's
// tokens for the kit's store step. This desktop has no such ceremony: a
// passkey sign-in then opens the service's sign-in page in the user's
// browser with the passkey door, and the browser reaches security keys, the
// passkeys it keeps and a phone through its own hand-off.
//
// Completions follow the kit's sign-in contract (MarivoneSignIns.hpp).
// Entry points: main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Core/Bytes.hpp"
#include "MarivoneAccount/MarivoneSignIns.hpp"

namespace marivone {

class MarivoneOpener;
class MarivonePro;

// What a ceremony is asked: assert a credential of `relyingParty` over
// `challenge`, with no list of allowed credentials and the default user
// verification.
struct PasskeyRequest {
    std::string relyingParty;
    orlen::Bytes challenge;
};

// A signed assertion as the authenticator gave it, every field raw bytes.
struct PasskeyAssertion {
    orlen::Bytes credentialID;
    orlen::Bytes clientDataJSON;
    orlen::Bytes authenticatorData;
    orlen::Bytes signature;
    orlen::Bytes userID;  // may be empty
};

// How a ceremony ended: an assertion, or an error code with its sentence.
struct PasskeyOutcome {
    std::optional<PasskeyAssertion> assertion;
    int errorCode = 0;
    std::string errorText;
};

class PasskeyCeremony {
public:
    // The code of a ceremony the user dismissed.
    static constexpr int cancelled = 1001;
    virtual ~PasskeyCeremony() = default;
    // Shows the platform's passkey prompt over the window `from` belongs to
    // and calls `onResult` once, on any thread. Main thread.
    virtual void perform(const PasskeyRequest& request, MarivoneOpener& from,
                         std::function<void(PasskeyOutcome)> onResult) = 0;
};

class MarivonePasskey {
public:
    static constexpr const char* buildURLFailedLine = "Could not build the passkey sign-in URL";
    static constexpr const char* startFailedLine = "Could not start the passkey sign-in";
    static constexpr const char* refusedLine = "The account service refused the passkey sign-in";
    static constexpr const char* unexpectedCredentialLine = "Unexpected credential type from the passkey ceremony";
    static constexpr const char* incompleteLine = "The passkey ceremony returned an incomplete assertion";
    static constexpr double optionsLimit = 20;
    static constexpr double tokenLimit = 30;

    explicit MarivonePasskey(MarivonePro& kit) : kit_(kit) {}
    MarivonePasskey(const MarivonePasskey&) = delete;
    MarivonePasskey& operator=(const MarivonePasskey&) = delete;

    void signInWithPasskey(std::shared_ptr<MarivoneOpener> from, SignInCompletion completion);
    // The passkey first; a failure with a sentence opens the browser sign-in
    // with the same window and completion; a dismissal or a stale sign-in
    // is passed on. Without a ceremony the passkey road is the browser
    // already, and it runs once.
    void signInPreferringPasskey(std::shared_ptr<MarivoneOpener> from, SignInCompletion completion);

    // Base64url without padding, and its reading ("=" added as needed).
    static std::string base64url(orlen::ByteView bytes);
    static std::optional<orlen::Bytes> fromBase64url(std::string_view text);
    // The options reply read: relying party, challenge bytes and the relay
    // challenge; none when anything is missing or the challenge does not
    // decode to at least one byte.
    struct Options {
        std::string relyingParty;
        orlen::Bytes challenge;
        std::string relayChallenge;
    };
    static std::optional<Options> readOptions(const nlohmann::json& reply);
    // The token request's body.
    static nlohmann::json tokenBody(const PasskeyAssertion& assertion, const std::string& app,
                                    const std::string& relayChallenge, const std::string& deviceLabel);

private:
    void signInWithPasskeyShared(std::shared_ptr<MarivoneOpener> from, SignInCompletion completion);
    void ceremony(Options options, std::uint64_t attempt, std::shared_ptr<MarivoneOpener> from,
                  SignInCompletion completion);
    void exchangePasskeyAssertion(PasskeyAssertion assertion, std::string relayChallenge, std::uint64_t attempt,
                                  SignInCompletion completion);
    void answerLater(const SignInCompletion& completion, std::optional<std::string> token,
                     std::optional<std::string> error);

    MarivonePro& kit_;
};

}  // namespace marivone
