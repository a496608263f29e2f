#include "MarivoneAccount/MarivoneKeyring.hpp"
#include "MarivoneAccount/MarivoneAccountSettings.hpp"

#include <nlohmann/json.hpp>

#include "MarivoneAccount/MarivonePro.hpp"
#include "MarivoneAccount/MarivoneReplyText.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Platform/WindowTracker.hpp"

namespace marivone {

MarivoneKeyring::MarivoneKeyring(MarivonePro& kit)
    : kit_(kit), queue_(std::make_unique<orlen::SerialQueue>("marivone-keyring")) {}

MarivoneKeyring::~MarivoneKeyring() {
    activation_.reset();
    hourly_.cancel();
    // A request still under way finishes while the rest is whole.
    queue_.reset();
}

std::optional<std::string> MarivoneKeyring::accessGroupOf(const std::string& setting,
                                                          const std::string& publisherKeyId) {
    if (!setting.empty() && setting.find("$(") == std::string::npos) return setting;
    if (publisherKeyId.empty()) return std::nullopt;
    return publisherKeyId + groupSuffix;
}

bool MarivoneKeyring::isToken(const std::string& text, const std::string& prefix) {
    bool wellFormed = prefix.size() == 4 && prefix[3] == '_';
    for (size_t i = 0; wellFormed && i < 3; ++i) wellFormed = prefix[i] >= 'a' && prefix[i] <= 'z';
    return wellFormed && text.size() > prefix.size() && text.starts_with(prefix);
}

std::optional<std::string> MarivoneKeyring::keyringAccessGroup() {
    std::call_once(groupOnce_, [this] {
        group_ = accessGroupOf(kit_.parts_.keyringAccessGroupSetting, kit_.parts_.publisherKeyId);
        if (!group_) orlen::Log::line(offLine);
    });
    return group_;
}

orlen::KeychainQuery MarivoneKeyring::keyringQuery(const std::string& group) {
    orlen::KeychainQuery query;
    query.service = service;
    query.account = account;
    query.group = group;
    query.sync = orlen::KeychainQuery::Sync::any;
    query.home = "dp";
    return query;
}

std::optional<std::string> MarivoneKeyring::keyringLoad() {
    if (!kit_.gate().isOpen()) return std::nullopt;
    auto group = keyringAccessGroup();
    if (!group) return std::nullopt;
    auto found = kit_.kcShared(keyringQuery(*group), MarivonePro::SharedCall::copyMatching);
    if (found.status != orlen::KeychainStatus::success) return std::nullopt;
    if (!isToken(found.data, kit_.parts_.keyringTokenPrefix)) return std::nullopt;
    return std::move(found.data);
}

void MarivoneKeyring::keyringSave(const std::string& token) {
    if (!kit_.gate().isOpen()) return;
    auto group = keyringAccessGroup();
    if (!group) return;
    auto query = keyringQuery(*group);
    int status = kit_.kcShared(query, MarivonePro::SharedCall::update, token).status;
    if (status == orlen::KeychainStatus::itemNotFound) {
        auto item = query;
        item.sync = orlen::KeychainQuery::Sync::yes;
        item.label = label;
        status = kit_.kcShared(item, MarivonePro::SharedCall::add, token).status;
        if (status == orlen::KeychainStatus::duplicateItem)
            status = kit_.kcShared(query, MarivonePro::SharedCall::update, token).status;
    }
    if (status != orlen::KeychainStatus::success)
        orlen::Log::line("Marivone keyring not saved (OSStatus " + std::to_string(status) +
                         "); other apps will ask for a sign-in.");
}

void MarivoneKeyring::signInFromKeyring(std::function<void(bool)> completion) {
    auto answer = [this, completion](bool stored) { kit_.onMain([completion, stored] { completion(stored); }); };
    if (!kit_.gate().isOpen() || !kit_.isConfigured() || kit_.token() ||
        MarivoneAccountSettings::keyringHandoffDeclined.read(kit_.parts_.defaults)) {
        answer(false);
        return;
    }
    auto sent = keyringLoad();
    if (!sent) {
        answer(false);
        return;
    }
    auto url = kit_.endpoint("/native/handoff");
    if (!url) {
        answer(false);
        return;
    }
    std::uint64_t attempt = kit_.underRenewLock([](MarivoneAuthLedger& ledger) { return ledger.begin(); });
    nlohmann::json body = {{"app", kit_.product()}, {"platform", MarivonePro::platform}};
    queue_->post([this, url = *url, body, sent = *sent, attempt, answer] {
        nlohmann::json full = body;
        full["device_label"] = MarivonePro::deviceLabel();
        auto response = kit_.postToService(url, full.dump(), handoffLimit, sent);
        int status = response.error ? 0 : response.status;
        auto reply = nlohmann::json::parse(response.body, nullptr, false);
        if (!reply.is_object()) reply = nlohmann::json::object();
        auto text = [&](const char* key) { return replyText(reply, key).value_or(""); };
        if (status == 200 && !text("account_token").empty()) {
            kit_.onMain([this, reply, attempt, answer] {
                // Signed in meanwhile by another road: that sign-in stays.
                if (kit_.token()) {
                    answer(false);
                    return;
                }
                answer(kit_.storeSignIn(reply, attempt) == MarivonePro::Stored::stored);
            });
            return;
        }
        std::string reason = text("reason");
        if (status == 401 && (reason == "revoked" || reason == "max_session_age" || reason == "unknown")) {
            kit_.onMain([this, sent, answer] {
                removeIfStill(sent);
                answer(false);
            });
            return;
        }
        answer(false);
    });
}

void MarivoneKeyring::removeIfStill(const std::string& sent) {
    if (!kit_.gate().isOpen()) return;
    auto group = keyringAccessGroup();
    if (!group) return;
    // A token written meanwhile, by a newer sign-in here or elsewhere, stays.
    if (keyringLoad() != sent) return;
    kit_.kcShared(keyringQuery(*group), MarivonePro::SharedCall::remove);
}

void MarivoneKeyring::forgetKeyring(std::function<void()> completion) {
    auto token = keyringLoad();
    if (!token) {
        if (completion) completion();
        return;
    }
    if (auto group = keyringAccessGroup(); group && kit_.gate().isOpen())
        kit_.kcShared(keyringQuery(*group), MarivonePro::SharedCall::remove);
    auto url = kit_.endpoint("/native/keyring/revoke");
    if (!url) {
        if (completion) kit_.onMain(std::move(completion));
        return;
    }
    queue_->post([this, url = *url, token = *token, completion = std::move(completion)] {
        // What the service answers changes nothing here: the item is gone.
        kit_.postToService(url, "", revokeLimit, token);
        if (completion) kit_.onMain(completion);
    });
}

void MarivoneKeyring::keyringAttempt() {
    if (handoffInFlight_) return;
    handoffInFlight_ = true;
    // A stored sign-in tells of itself through the account notice.
    signInFromKeyring([this](bool) { handoffInFlight_ = false; });
}

void MarivoneKeyring::scheduledStep() {
    keyringAttempt();
    kit_.renewal().keepSignInFresh();
}

void MarivoneKeyring::startSchedule() {
    if (activation_) return;
    activation_ = kit_.parts_.notifications.observe(
        orlen::WindowTracker::didBecomeActive, [this](const orlen::Notification&) { scheduledStep(); },
        orlen::NotificationCenter::Delivery::MainLoop);
    armHourly();
}

void MarivoneKeyring::armHourly() {
    hourly_ = kit_.timeline().after(period, [this] {
        scheduledStep();
        armHourly();
    });
}

}  // namespace marivone
