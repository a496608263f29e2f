#include "ChannelSignIns/SignInSyncFlows.hpp"

#include <algorithm>

#include "ChannelKeys/SignInPhrase.hpp"
#include "ChannelSignIns/ChannelSignInsSettings.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "SignInData/SignInCodeStore.hpp"

namespace orlen {

namespace {

std::optional<SyncError::Kind> kindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

SignInSyncFlows::SignInSyncFlows(Parts parts) : parts_(std::move(parts)) {}

SignInSyncFlows::~SignInSyncFlows() {
    *alive_ = false;
    presence_.disconnect();
    launch_.cancel();
    period_.cancel();
    settle_.cancel();
}

void SignInSyncFlows::startAutoPush(Published<std::set<std::string>>& signedIn) {
    std::weak_ptr<bool> life = alive_;
    launch_ = parts_.time->after(launchDelay, [this, life] {
        if (!life.expired()) autoPush("launch");
    });
    every();
    presence_ = signedIn.willSet.connect([this, &signedIn](const std::set<std::string>& next) {
        watch(signedIn.get(), next);
    });
    watch({}, signedIn.get());
}

void SignInSyncFlows::every() {
    std::weak_ptr<bool> life = alive_;
    period_ = parts_.time->after(period, [this, life] {
        if (life.expired()) return;
        every();
        autoPush("every three hours");
    });
}

void SignInSyncFlows::watch(const std::set<std::string>& before, const std::set<std::string>& after) {
    const bool gained = std::ranges::any_of(after, [&](const std::string& id) { return !before.contains(id); });
    if (!gained) return;
    settle_.cancel();
    std::weak_ptr<bool> life = alive_;
    settle_ = parts_.time->after(settle, [this, life] {
        if (!life.expired()) autoPush("a channel signed in");
    });
}

void SignInSyncFlows::autoPush(const std::string& reason) {
    if (!parts_.account.token() || !parts_.account.syncToken()) return;
    // Held by the account unless the user locked them with a code: the
    // sign-in's notice tells the user that the account now saves them.
    const bool lock = ChannelSignInsSettings::lockWithCode.read(parts_.defaults);
    SignInSealing::Sealing sealing = SignInSealing::Account{};
    if (lock) {
        // Never asks: the code this computer holds, or no send.
        auto code = parts_.codes.find(false);
        if (!code) return;
        sealing = SignInSealing::Passphrase{code->code};
    }
    if (pushing_) return;
    const double now = parts_.time->wall();
    if (lastAutoPush_ && now - *lastAutoPush_ <= spacing) return;
    pushing_ = true;
    lastAutoPush_ = now;
    std::weak_ptr<bool> life = alive_;
    parts_.push(sealing, CloudSignIns::LockedCopy::refuse, [this, life, reason](CloudSignIns::PushResult result) {
        if (life.expired()) return;
        pushing_ = false;
        if (!result) {
            parts_.log("Orlen sign-ins: automatic send failed (" + reason +
                       "): " + AccountEnvelopeDocument::sentence(result.error()));
            return;
        }
        ChannelCloudSync::record(parts_.defaults, ChannelSignInsSettings::lastPush.key(), result->channels,
                                 parts_.time->wall());
        std::string line = "Orlen sign-ins: sent " + std::to_string(result->channels) + " channels (" +
                           std::to_string(result->bytes) + " bytes, " + reason + ")";
        if (!result->trimmed.empty()) {
            line += "; stored data left out for ";
            for (std::size_t i = 0; i < result->trimmed.size(); ++i) line += (i ? "," : "") + result->trimmed[i];
        }
        parts_.log(line);
    });
}

std::optional<bool> SignInSyncFlows::lockChoice() {
    if (auto chosen = ChannelSignInsSettings::lockWithCode.stored(parts_.defaults)) return chosen;
    auto chosen = parts_.cards.choose(lockTitle, lockMessage, lockVerb, accountVerb);
    if (chosen) ChannelSignInsSettings::lockWithCode.write(parts_.defaults, *chosen);
    return chosen;
}

void SignInSyncFlows::afterSignIn() {
    if (!parts_.account.token()) return;
    lockChoice();
}

void SignInSyncFlows::pushFlow() {
    auto lock = lockChoice();
    if (!lock) return;
    SignInSealing::Sealing sealing = SignInSealing::Account{};
    if (*lock) {
        auto code = passphraseForPush();
        if (!code) return;
        sealing = SignInSealing::Passphrase{*code};
    }
    send(sealing, CloudSignIns::LockedCopy::report);
}

void SignInSyncFlows::send(SignInSealing::Sealing sealing, CloudSignIns::LockedCopy locked) {
    pushing_ = true;
    std::weak_ptr<bool> life = alive_;
    parts_.push(sealing, locked, [this, life, sealing](CloudSignIns::PushResult result) {
        if (life.expired()) return;
        pushing_ = false;
        if (!result) {
            if (kindOf(result.error()) == SyncError::Kind::lockedByAnotherCode) {
                const bool byCode = std::holds_alternative<SignInSealing::Passphrase>(sealing);
                if (parts_.cards.confirm(replaceTitle, byCode ? replaceCodeMessage : replaceMessage, "Replace"))
                    send(sealing, CloudSignIns::LockedCopy::replace);
                return;
            }
            count(true, false);
            parts_.cards.notice(pushFailedTitle, AccountEnvelopeDocument::sentence(result.error()));
            return;
        }
        ChannelCloudSync::record(parts_.defaults, ChannelSignInsSettings::lastPush.key(), result->channels,
                                 parts_.time->wall());
        count(true, true);
        const std::string message =
            result->trimmed.empty()
                ? std::string(pushedMessage)
                : "Orlen saved your channel sign-ins from this computer to your Marivone account. Other saved data "
                  "for " +
                      ChannelCloudSync::Copy::names(result->trimmed, parts_.nameOf) +
                      " was left out to fit the storage limit, so those services may ask you to sign in once on "
                      "another device.";
        parts_.cards.notice(ChannelCloudSync::Copy::pushedTitle(result->channels), message);
    });
}

void SignInSyncFlows::pullFlow() {
    std::weak_ptr<bool> life = alive_;
    auto ask = [this, life](std::function<void(std::optional<std::string>)> answer) {
        if (life.expired()) return answer(std::nullopt);
        answer(passphraseForPull());
    };
    parts_.pull(ask, [this, life](CloudSignIns::PullResult result) {
        if (life.expired()) return;
        if (!result) {
            if (kindOf(result.error()) == SyncError::Kind::cancelled) return;
            count(false, false);
            parts_.cards.notice(pullFailedTitle, AccountEnvelopeDocument::sentence(result.error()));
            return;
        }
        ChannelCloudSync::record(parts_.defaults, ChannelSignInsSettings::lastPull.key(), *result, parts_.time->wall());
        count(false, true);
        parts_.cards.notice(ChannelCloudSync::Copy::pulledTitle(*result), pulledMessage);
    });
}

std::optional<std::string> SignInSyncFlows::passphraseForPush() {
    if (auto stored = parts_.codes.storedPassphrase()) {
        refusalCleared();
        return stored;
    }
    // The code the user was shown may be on their other computers already: it
    // is offered again, never replaced by a new one behind their back.
    if (refusedCode_) return keep(*refusedCode_, false);
    if (codeRefused()) {
        // Refused in an earlier run: that code is gone, and only the user may
        // choose a new one.
        parts_.cards.notice(codeRefusedTitle, codeRefusedMessage);
        return std::nullopt;
    }
    const std::string code = SignInPhrase::generate();
    // Shown read-only: what is stored is exactly what the user saw.
    if (!parts_.cards.showCode(codeTitle, codeMessage, codeVerb, code)) return std::nullopt;
    parts_.clipboard.offerSecret(code);
    return keep(code, false);
}

void SignInSyncFlows::generateCode() {
    const std::string code = SignInPhrase::generate();
    if (!parts_.cards.showCode(codeTitle, codeMessage, codeVerb, code)) return;
    parts_.clipboard.offerSecret(code);
    keep(code, true);
}

std::optional<std::string> SignInSyncFlows::keep(const std::string& code, bool replacing) {
    if (auto kept = parts_.codes.storePassphrase(code, replacing)) {
        refusalCleared();
        return kept;
    }
    refusedCode_ = code;
    ChannelSignInsSettings::codeRefused.write(parts_.defaults, true);
    parts_.log("Orlen sign-ins: the keyring refused the sign-in code; nothing is sent until it is stored");
    parts_.cards.notice(codeRefusedTitle, codeRefusedMessage);
    return std::nullopt;
}

void SignInSyncFlows::refusalCleared() {
    refusedCode_.reset();
    if (codeRefused()) ChannelSignInsSettings::codeRefused.remove(parts_.defaults);
}

bool SignInSyncFlows::codeRefused() const { return ChannelSignInsSettings::codeRefused.read(parts_.defaults); }

std::optional<std::string> SignInSyncFlows::passphraseForPull() {
    if (auto stored = parts_.codes.storedPassphrase()) {
        refusalCleared();
        return stored;
    }
    auto typed = parts_.cards.askSecret(typeCodeTitle, typeCodeMessage, "Continue",
                                        SignInPhrase::grouped("ABCDE6789X"));
    if (!typed || typed->empty()) return std::nullopt;
    // A code the keyring refused still opens the copy this once.
    if (auto kept = parts_.codes.storePassphrase(*typed, false)) {
        refusalCleared();
        return kept;
    }
    return typed;
}

bool SignInSyncFlows::passphraseCanFollowYou() {
    if (!canFollow_) canFollow_ = parts_.codes.probeSynchronizable() == 0;
    return *canFollow_;
}

void SignInSyncFlows::count(bool sent, bool ok) {
    UsageCounting* usage = parts_.usage ? parts_.usage() : nullptr;
    if (!usage) return;
    if (sent) ok ? usage->record(UsageEvent::signInsSent) : usage->fail(FailureName::signInsSendFailed);
    else ok ? usage->record(UsageEvent::signInsBrought) : usage->fail(FailureName::signInsBringFailed);
}

}  // namespace orlen
