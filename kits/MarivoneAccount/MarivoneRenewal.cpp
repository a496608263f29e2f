/*
 * Exchanges the stored account token for a fresh one and tells every waiting caller how it went. A
 * call joins or opens the waiting list of its token under the renewal lock, and only the opener
 * goes on to queue a request. The reply is weighed on the renewal queue against the token and
 * sign-in generation noted at the start, and the session is changed only while both still hold.
 * Results reach the callers through the main loop.
 */
#include "MarivoneAccount/MarivoneAccountSettings.hpp"
#include "MarivoneAccount/MarivoneRenewal.hpp"

#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"

namespace marivone {

namespace {

// A non-empty text member of `object`; none otherwise.
std::optional<std::string> renewText(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    auto text = it->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

void MarivoneRenewal::renewToken(Completion completion) {
    if (!kit_.gate().allow("renew")) {
        kit_.onMain([completion] { completion(RenewResult::notSignedIn()); });
        return;
    }
    auto token = kit_.token();
    if (!token) {
        kit_.onMain([completion] { completion(RenewResult::notSignedIn()); });
        return;
    }
    // Lookup and insertion share one lock hold, so two threads with the same token cannot both
    // find it missing and send two requests. An empty result means this call joined a request
    // already under way.
    std::optional<std::uint64_t> generation = kit_.underRenewLock([&](MarivoneAuthLedger& ledger) {
        auto waiting = waiters_.find(*token);
        if (waiting != waiters_.end()) {
            // The request on the wire answers for this call too.
            waiting->second.push_back(std::move(completion));
            return std::optional<std::uint64_t>();
        }
        waiters_[*token].push_back(std::move(completion));
        return std::optional<std::uint64_t>(ledger.current);
    });
    if (!generation) return;
    auto url = kit_.endpoint("/native/renew");
    if (!url) {
        // Ends through finish() because other calls may have joined the list by now, and the key
        // must go before a later call can send a request.
        finish(*token, RenewResult::failed(MarivonePro::unusableHubLine));
        return;
    }
    nlohmann::json body = {{"app", kit_.product()}};
    kit_.renewQueue().post([this, token = *token, generation = *generation, url = *url, body = body.dump()] {
        auto response = kit_.postToService(url, body, requestLimit, token);
        if (response.error) {
            finish(token, RenewResult::failed(*response.error));
            return;
        }
        finish(token, answer(token, generation, response.notHTTP ? 0 : response.status, response.body));
    });
}

// Reads the ledger directly: the callers hold the renewal lock, and locking that non-recursive
// mutex again through underRenewLock would deadlock.
bool MarivoneRenewal::unchanged(const std::string& token, std::uint64_t generation) {
    // Called under the renewal lock: the stored token is read as it is, with
    // no expiry test.
    if (kit_.authLedger_.current != generation) return false;
    auto stored = kit_.kcLoad("token");
    return stored && *stored == token;
}

MarivoneRenewal::RenewResult MarivoneRenewal::answer(const std::string& token, std::uint64_t generation, int status,
                                                     const std::string& body) {
    // With exceptions off, text that is not JSON parses to a discarded value; that and any
    // non-object become an empty object, so the lookups below simply find nothing.
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json object = parsed.is_object() ? parsed : nlohmann::json::object();
    if (status == 400 || status == 401) {
        std::string reason = renewText(object, "reason").value_or(renewText(object, "error").value_or("refused"));
        bool removed = kit_.underRenewLock([&](MarivoneAuthLedger&) {
            if (!unchanged(token, generation)) return false;
            kit_.kcSave("token", "");
            kit_.kcSave("email", "");
            kit_.kcSave("sync", "");
            if (reason == "session_revoked" || reason == "account_deleted")
                MarivoneAccountSettings::keyringHandoffDeclined.write(kit_.parts_.defaults, true);
            return true;
        });
        if (!removed) return RenewResult::failed(changedLine);
        kit_.publishSignedInAddress();
        kit_.postAccountDidChange();
        return RenewResult::refused(reason);
    }
    auto fresh = renewText(object, "account_token");
    // A 200 without a token counts as a failure; with no "error" text it reads "The account
    // service answered 200".
    if (status == 200 && fresh) {
        bool stored = kit_.underRenewLock([&](MarivoneAuthLedger&) {
            if (!unchanged(token, generation)) return false;
            kit_.kcSave("token", *fresh);
            // A reply without an e-mail leaves the stored address as it is.
            if (auto email = renewText(object, "email")) kit_.kcSave("email", *email);
            return true;
        });
        if (!stored) return RenewResult::failed(changedNothingSavedLine);
        kit_.publishSignedInAddress();
        return RenewResult::renewed();
    }
    return RenewResult::failed(
        renewText(object, "error").value_or("The account service answered " + std::to_string(status)));
}

void MarivoneRenewal::finish(const std::string& token, const RenewResult& result) {
    // Taking the list and erasing its key in one lock hold means a later call for this token
    // starts a request of its own. The completions run without the lock, so one may call
    // renewToken again.
    std::vector<Completion> waiting = kit_.underRenewLock([&](MarivoneAuthLedger&) {
        std::vector<Completion> taken;
        if (auto it = waiters_.find(token); it != waiters_.end()) {
            taken = std::move(it->second);
            waiters_.erase(it);
        }
        return taken;
    });
    kit_.onMain([waiting = std::move(waiting), result] {
        for (const auto& completion : waiting) completion(result);
    });
}

void MarivoneRenewal::renewIfOlder(double seconds, Completion completion) {
    if (auto token = kit_.token()) {
        if (auto issued = MarivonePro::issuedAt(*token)) {
            // With `seconds` 3600 and an "iat" of 1000, a clock at 4000 answers at once, while
            // 4600 renews. A token without "iat" is renewed whatever its age.
            if (kit_.parts_.clock->wall() - *issued < seconds) {
                kit_.onMain([completion] { completion(RenewResult::renewed()); });
                return;
            }
        }
    }
    renewToken(std::move(completion));
}

void MarivoneRenewal::keepSignInFresh() {
    if (autoRenewInFlight_ || !autoRenewAge_) return;
    auto token = kit_.token();
    if (!token) return;
    auto issued = MarivonePro::issuedAt(*token);
    // Unlike renewIfOlder, a token without "iat" is left alone here.
    if (!issued || *autoRenewAge_ > kit_.parts_.clock->wall() - *issued) return;
    autoRenewInFlight_ = true;
    // Any outcome clears the flag, failures included, so a later call can try again.
    renewToken([this](const RenewResult&) { autoRenewInFlight_ = false; });
}

}  // namespace marivone
