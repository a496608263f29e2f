#include "MarivoneAccount/MarivoneDeviceCodeSignIn.hpp"

#include <nlohmann/json.hpp>

#include "MarivoneAccount/MarivoneDeviceCodeRules.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "MarivoneAccount/MarivoneReplyText.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"

namespace marivone {

using Rules = MarivoneDeviceCodeRules;

std::optional<std::string> DeviceCode::openableURL() const {
    auto parts = orlen::HttpClient::urlParts(verificationURL);
    if (!parts || parts->scheme != "https" || parts->host.empty()) return std::nullopt;
    // A user part would make the host what follows the "@".
    if (verificationURL.find('@') != std::string::npos) return std::nullopt;
    return verificationURL;
}

MarivoneDeviceCodeSignIn::MarivoneDeviceCodeSignIn(MarivonePro& kit)
    : kit_(kit), random_(std::random_device{}()), queue_(std::make_unique<orlen::SerialQueue>("marivone-device")) {}

MarivoneDeviceCodeSignIn::~MarivoneDeviceCodeSignIn() {
    cancelDeviceCodeSignIn();
    queue_.reset();
}

bool MarivoneDeviceCodeSignIn::isCurrent(const orlen::Uuid& attempt) {
    std::lock_guard g(deviceCodeLock_);
    return deviceCodeAttempt_ == attempt;
}

bool MarivoneDeviceCodeSignIn::consumeCurrent(const orlen::Uuid& attempt) {
    std::lock_guard g(deviceCodeLock_);
    if (deviceCodeAttempt_ != attempt) return false;
    deviceCodeAttempt_.reset();
    return true;
}

void MarivoneDeviceCodeSignIn::cancelDeviceCodeSignIn() {
    std::lock_guard g(deviceCodeLock_);
    deviceCodeAttempt_.reset();
}

double MarivoneDeviceCodeSignIn::jitter() {
    std::lock_guard g(randomLock_);
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

void MarivoneDeviceCodeSignIn::done(const orlen::Uuid& attempt, const SignInCompletion& completion,
                                    std::optional<std::string> token, std::optional<std::string> message) {
    if (!consumeCurrent(attempt)) return;
    kit_.onMain([completion, token = std::move(token), message = std::move(message)] { completion(token, message); });
}

void MarivoneDeviceCodeSignIn::signInWithDeviceCode(std::string deviceLabel, CodeCallback onCode,
                                                    SignInCompletion completion) {
    // Even a call refused below ends the attempt before it.
    orlen::Uuid attempt = orlen::Uuid::random();
    {
        std::lock_guard g(deviceCodeLock_);
        deviceCodeAttempt_ = attempt;
    }
    if (!kit_.isConfigured()) {
        done(attempt, completion, std::nullopt, notConfiguredLine);
        return;
    }
    if (!kit_.gate().allow("device-code sign-in")) {
        done(attempt, completion, std::nullopt, MarivoneAccountGate::closedMessage);
        return;
    }
    auto url = kit_.endpoint("/native/device/start");
    if (!url) {
        done(attempt, completion, std::nullopt, MarivonePro::unusableHubLine);
        return;
    }
    // The number that lets a sign-out or a newer sign-in win over this one.
    std::uint64_t signInNumber = kit_.underRenewLock([](MarivoneAuthLedger& ledger) { return ledger.begin(); });
    std::string app = kit_.product();
    nlohmann::json body = {{"app", app}, {"device_label", std::move(deviceLabel)}};
    queue_->post([this, url = *url, body = body.dump(), attempt, signInNumber, app, onCode = std::move(onCode),
                  completion = std::move(completion)] {
        auto response = kit_.postToService(url, body, startLimit);
        handleStart(attempt, signInNumber, app, onCode, completion, response.status, response.body, response.error);
    });
}

void MarivoneDeviceCodeSignIn::handleStart(const orlen::Uuid& attempt, std::uint64_t signInNumber,
                                           const std::string& app, CodeCallback onCode, SignInCompletion completion,
                                           int, const std::string& body, std::optional<std::string> error) {
    if (!isCurrent(attempt)) return;
    if (error) {
        done(attempt, completion, std::nullopt, *error);
        return;
    }
    // The status is not consulted: the three texts make a usable reply.
    auto reply = nlohmann::json::parse(body, nullptr, false);
    auto deviceCode = replyText(reply, "device_code");
    auto userCode = replyText(reply, "user_code");
    auto verification = replyText(reply, "verification_url");
    if (!deviceCode || !userCode || !verification) {
        done(attempt, completion, std::nullopt, startFailedLine);
        return;
    }
    double every = Rules::interval(reply);
    double life = Rules::life(reply);
    // The time line is read on the main loop only.
    kit_.onMain([this, attempt, signInNumber, app, every, life, deviceCode = *deviceCode,
                 code = DeviceCode{*userCode, *verification, 0, every}, onCode = std::move(onCode),
                 completion = std::move(completion)]() mutable {
        auto& time = kit_.timeline();
        code.expiresAt = time.wall() + life;
        if (isCurrent(attempt)) onCode(code);
        // The first poll goes at once, not after an interval.
        pollDeviceCode(Poll{attempt, deviceCode, app, every, time.monotonic() + life, 0, signInNumber,
                            std::move(completion)});
    });
}

void MarivoneDeviceCodeSignIn::pollDeviceCode(Poll poll) {
    if (!isCurrent(poll.attempt)) return;
    if (kit_.timeline().monotonic() >= poll.deadline) {
        done(poll.attempt, poll.completion, std::nullopt, expiredLine);
        return;
    }
    auto url = kit_.endpoint("/native/device/token");
    if (!url) {
        done(poll.attempt, poll.completion, std::nullopt, MarivonePro::unusableHubLine);
        return;
    }
    nlohmann::json body = {{"device_code", poll.deviceCode}, {"app", poll.app}};
    queue_->post([this, url = *url, body = body.dump(), poll = std::move(poll)] {
        auto response = kit_.postToService(url, body, Rules::tokenRequestLimit(poll.every));
        handleToken(poll, response.status, response.body, response.retryAfter, response.error);
    });
}

void MarivoneDeviceCodeSignIn::handleToken(Poll poll, int status, const std::string& text,
                                           const std::optional<std::string>& retryAfter,
                                           std::optional<std::string> error) {
    if (!isCurrent(poll.attempt)) return;
    if (error) {
        int n = poll.failures + 1;
        if (n > Rules::transportFailuresTolerated) {
            done(poll.attempt, poll.completion, std::nullopt, unreachableLine);
            return;
        }
        double wait = Rules::transportWait(n, poll.every, jitter());
        again(std::move(poll), wait, n);
        return;
    }
    auto body = nlohmann::json::parse(text, nullptr, false);
    if (!body.is_object()) body = nlohmann::json::object();
    switch (status) {
        case 200: {
            auto token = replyText(body, "account_token");
            if (!token || token->empty()) {
                done(poll.attempt, poll.completion, std::nullopt, noTokenLine);
                return;
            }
            // Ended before anything is stored: a cancel that wins stores nothing.
            if (!consumeCurrent(poll.attempt)) return;
            std::optional<std::string> answer, message;
            switch (kit_.storeSignIn(body, poll.signInNumber)) {
                case MarivonePro::Stored::stored: answer = *token; break;
                case MarivonePro::Stored::stale: break;
                case MarivonePro::Stored::failed: message = MarivoneSignIns::keyringFailedLine; break;
            }
            kit_.onMain([completion = poll.completion, answer, message] { completion(answer, message); });
            return;
        }
        case 410: done(poll.attempt, poll.completion, std::nullopt, expiredLine); return;
        case 428: {
            double every = poll.every;
            again(std::move(poll), every, 0);
            return;
        }
        case 429: {
            double wait = Rules::slowDownWait(Rules::retryAfter(retryAfter), poll.every);
            again(std::move(poll), wait, 0);
            return;
        }
        default: {
            auto said = replyText(body, "error");
            done(poll.attempt, poll.completion, std::nullopt,
                 said ? *said : "The account service answered " + std::to_string(status));
        }
    }
}

void MarivoneDeviceCodeSignIn::again(Poll poll, double after, int failures) {
    poll.failures = failures;
    kit_.onMain([this, poll = std::move(poll), after]() mutable {
        double left = poll.deadline - kit_.timeline().monotonic();
        kit_.timeline().after(Rules::nextPollDelay(after, left),
                              kit_.whileAlive([this, poll = std::move(poll)] { pollDeviceCode(poll); }));
    });
}

}  // namespace marivone
