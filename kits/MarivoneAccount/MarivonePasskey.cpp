/*
 * Signs a person in with a passkey through two requests to the account service, with the
 * platform's ceremony between them. The first request brings a challenge, the ceremony has it
 * signed, and the second trades the assertion for the account's tokens, which the kit stores.
 * Requests run on the kit's sign-in queue and the ceremony starts on the main thread. One attempt
 * number, taken before the first request, travels along and is checked at the store step, so a
 * sign-in overtaken meanwhile stores nothing. Without a ceremony the sign-in goes to the browser
 * road instead.
 */
#include "MarivoneAccount/MarivonePasskey.hpp"

#include "Core/Base64.hpp"
#include "MarivoneAccount/MarivoneOpener.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "MarivoneAccount/MarivoneReplyText.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"

namespace marivone {

std::string MarivonePasskey::base64url(orlen::ByteView bytes) { return orlen::Base64::encodeURL(bytes); }

std::optional<orlen::Bytes> MarivonePasskey::fromBase64url(std::string_view text) {
    return orlen::Base64::decodeURL(text);
}

std::optional<MarivonePasskey::Options> MarivonePasskey::readOptions(const nlohmann::json& reply) {
    // Text that fails to parse arrives here as a discarded value rather than an exception, and
    // this test turns it away like any other non-object.
    if (!reply.is_object()) return std::nullopt;
    auto options = reply.find("options");
    if (options == reply.end() || !options->is_object()) return std::nullopt;
    auto rpId = replyText(*options, "rpId");
    auto challenge = replyText(*options, "challenge");
    // The reply carries two challenges. The one inside "options" is decoded and signed; this outer
    // one stays text and goes back unchanged in tokenBody.
    auto relay = replyText(reply, "challenge");
    if (!rpId || !challenge || !relay) return std::nullopt;
    auto bytes = fromBase64url(*challenge);
    // An empty challenge would have the authenticator sign nothing fresh.
    if (!bytes || bytes->empty()) return std::nullopt;
    return Options{*rpId, std::move(*bytes), *relay};
}

nlohmann::json MarivonePasskey::tokenBody(const PasskeyAssertion& assertion, const std::string& app,
                                          const std::string& relayChallenge, const std::string& deviceLabel) {
    // WebAuthn's JSON form wants the credential id twice, as id and rawId, and both are the same
    // base64url text.
    std::string id = base64url(assertion.credentialID);
    nlohmann::json response = {{"clientDataJSON", base64url(assertion.clientDataJSON)},
                               {"authenticatorData", base64url(assertion.authenticatorData)},
                               {"signature", base64url(assertion.signature)}};
    // The user handle is optional, so an empty one is left out instead of being sent as empty
    // text.
    if (!assertion.userID.empty()) response["userHandle"] = base64url(assertion.userID);
    return {{"app", app},
            {"challenge", relayChallenge},
            {"response", {{"id", id}, {"rawId", id}, {"type", "public-key"}, {"response", response}}},
            {"platform", MarivonePro::platform},
            {"device_label", deviceLabel}};
}

// Hands the outcome to the main queue, so workers and ceremony threads may call it. The kit drops
// the call if it has been destroyed by then. Neither token nor error means the sign-in ended with
// nothing to tell, as after a dismissal.
void MarivonePasskey::answerLater(const SignInCompletion& completion, std::optional<std::string> token,
                                  std::optional<std::string> error) {
    kit_.onMain([completion, token = std::move(token), error = std::move(error)] { completion(token, error); });
}

void MarivonePasskey::signInWithPasskey(std::shared_ptr<MarivoneOpener> from, SignInCompletion completion) {
    signInWithPasskeyShared(std::move(from), std::move(completion));
}

void MarivonePasskey::signInPreferringPasskey(std::shared_ptr<MarivoneOpener> from, SignInCompletion completion) {
    // Without a ceremony the passkey road is the browser road: a failure
    // there is the browser's own answer, not a reason to open it again.
    if (!kit_.parts_.passkeyCeremony) {
        signInWithPasskeyShared(std::move(from), std::move(completion));
        return;
    }
    // The opener is copied, not moved, because the fallback below still needs it once the passkey
    // road has failed.
    signInWithPasskeyShared(from, [this, from, completion](std::optional<std::string> token,
                                                           std::optional<std::string> error) {
        if (token) completion(token, std::nullopt);
        else if (error) kit_.signIns().signIn(from, std::nullopt, completion);
        else completion(std::nullopt, std::nullopt);
    });
}

void MarivonePasskey::signInWithPasskeyShared(std::shared_ptr<MarivoneOpener> from, SignInCompletion completion) {
    if (!kit_.gate().allow("passkey sign-in")) {
        answerLater(completion, std::nullopt, MarivoneAccountGate::closedMessage);
        return;
    }
    kit_.signIns().retireBrowserAttempt();
    if (!kit_.parts_.passkeyCeremony) {
        kit_.signIns().signIn(from, MarivoneSignInMethod::passkey, std::move(completion));
        return;
    }
    auto url = kit_.endpoint("/native/passkey/options");
    if (!url) {
        answerLater(completion, std::nullopt, buildURLFailedLine);
        return;
    }
    // Taken before the request is queued, so a sign-out or another stored sign-in during the
    // requests or the prompt makes this number stale, and storeSignIn then refuses it.
    std::uint64_t attempt = kit_.underRenewLock([](MarivoneAuthLedger& ledger) { return ledger.begin(); });
    nlohmann::json body = {{"app", kit_.product()}};
    kit_.signInQueue().post([this, url = *url, body = body.dump(), attempt, from = std::move(from),
                             completion = std::move(completion)] {
        auto response = kit_.postToService(url, body, optionsLimit);
        if (response.error) {
            answerLater(completion, std::nullopt, *response.error);
            return;
        }
        // The status is not consulted: the body says what happened.
        auto options = readOptions(nlohmann::json::parse(response.body, nullptr, false));
        if (!options) {
            answerLater(completion, std::nullopt, startFailedLine);
            return;
        }
        // The ceremony must be started on the main thread, so the queue's worker hands the options
        // over and is free for other work while the prompt is up.
        kit_.onMain([this, options = std::move(*options), attempt, from, completion]() mutable {
            ceremony(std::move(options), attempt, from, completion);
        });
    });
}

void MarivonePasskey::ceremony(Options options, std::uint64_t attempt, std::shared_ptr<MarivoneOpener> from,
                               SignInCompletion completion) {
    PasskeyRequest request{options.relyingParty, options.challenge};
    // The opener stays alive until the ceremony has answered.
    kit_.parts_.passkeyCeremony->perform(
        request, *from,
        [this, from, relay = options.relayChallenge, attempt, completion](PasskeyOutcome outcome) {
            if (outcome.assertion) {
                exchangePasskeyAssertion(std::move(*outcome.assertion), relay, attempt, completion);
            } else if (outcome.errorCode == PasskeyCeremony::cancelled) {
                // A dismissal carries no error, which keeps signInPreferringPasskey from opening
                // the browser after the user has said no.
                answerLater(completion, std::nullopt, std::nullopt);
            } else if (outcome.errorCode == 0 && outcome.errorText.empty()) {
                // No assertion, code 0 and no text would reach the caller as an empty error, so a
                // fixed sentence takes its place.
                answerLater(completion, std::nullopt, unexpectedCredentialLine);
            } else {
                answerLater(completion, std::nullopt, outcome.errorText);
            }
        });
}

// Runs on whatever thread the ceremony answered on, so the request is posted to the sign-in queue
// rather than made here.
void MarivonePasskey::exchangePasskeyAssertion(PasskeyAssertion assertion, std::string relayChallenge,
                                               std::uint64_t attempt, SignInCompletion completion) {
    // Without any one of these three the service has nothing to verify, so no request is spent on
    // it.
    if (assertion.authenticatorData.empty() || assertion.signature.empty() || assertion.credentialID.empty()) {
        answerLater(completion, std::nullopt, incompleteLine);
        return;
    }
    auto url = kit_.endpoint("/native/passkey/token");
    if (!url) {
        answerLater(completion, std::nullopt, buildURLFailedLine);
        return;
    }
    std::string app = kit_.product();
    kit_.signInQueue().post([this, url = *url, app, assertion = std::move(assertion),
                             relayChallenge = std::move(relayChallenge), attempt, completion] {
        auto body = tokenBody(assertion, app, relayChallenge, MarivonePro::deviceLabel());
        auto response = kit_.postToService(url, body.dump(), tokenLimit);
        if (response.error) {
            answerLater(completion, std::nullopt, *response.error);
            return;
        }
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        // The status is not read here either. A body that is no object is unreadable, while an
        // object without a token is taken as a refusal below.
        if (!reply.is_object()) {
            answerLater(completion, std::nullopt, MarivoneSignIns::unreadableLine);
            return;
        }
        auto token = replyText(reply, "account_token");
        if (token && !token->empty()) {
            switch (kit_.storeSignIn(reply, attempt)) {
                case MarivonePro::Stored::stored: answerLater(completion, *token, std::nullopt); break;
                // A sign-out or another sign-in ended this attempt while it ran. Nothing was
                // stored, so the token is withheld, and no error is given because the newer action
                // already decided.
                case MarivonePro::Stored::stale: answerLater(completion, std::nullopt, std::nullopt); break;
                case MarivonePro::Stored::failed:
                    answerLater(completion, std::nullopt, MarivoneSignIns::keyringFailedLine);
                    break;
            }
            return;
        }
        // The service's own text is preferred; the fixed sentence serves only when the reply has
        // none.
        answerLater(completion, std::nullopt, replyText(reply, "error").value_or(refusedLine));
    });
}

}  // namespace marivone
