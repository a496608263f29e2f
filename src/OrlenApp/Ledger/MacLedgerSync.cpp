// Account sync of the ledger store: when pulls and pushes run, one at a time,
// how pending marks clear, and the merge of the account's copy.
#include <cmath>

#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/LedgerStoreError.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Log.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

void MacLedger::startSyncing() {
    if (options_.fixtures || syncingStarted_) return;
    syncingStarted_ = true;
    pull("launch");
    if (openLedgerPending()) schedulePush();
    std::weak_ptr<const bool> life = alive_;
    observers_.push_back(options_.center.observe(
        options_.activeNotification,
        [this, life](const Notification&) {
            MainQueue::post([this, life] {
                if (life.expired()) return;
                // A push that failed earlier is tried again when the user comes back.
                if (openLedgerPending() && !pushArmed() && !blocked_) schedulePush();
                pull("foreground");
            });
        }));
    // The account's pull begins in the main-loop job that tells of the
    // change, not in a job of its own behind it: a sign-in's answer is posted
    // right after the notice and may hold the loop in a card's session, and
    // whether the pull came before it or only inside that session depended on
    // whether the two posts met in one turn of the loop.
    auto accountChanged = [this, life] {
        if (life.expired()) return;
        ensureOwner();
        lastPullAt_.reset();
        pull("account");
    };
    observers_.push_back(options_.center.observe(
        AccountSession::accountDidChange, [accountChanged](const Notification&) {
            if (MainQueue::isMainThread()) accountChanged();
            else MainQueue::post(accountChanged);
        }));
}

void MacLedger::pull(const std::string& reason) {
    ensureOwner();
    if (blocked_) {
        if (reason != "foreground")
            Log::line("Orlen ledger: no " + reason + " pull: sync is blocked (" + *blocked_ + ")");
        return;
    }
    if (!options_.account.syncToken() || !owner_) {
        lastLine_ = "not signed in to Marivone (sync waits)";
        // An activation while signed out is no news; an account's pull that
        // finds no session is.
        if (reason != "foreground") Log::line("Orlen ledger: no " + reason + " pull: " + lastLine_);
        return;
    }
    const double wall = options_.time->wall();
    if (reason == "foreground" && lastPullAt_ && wall - *lastPullAt_ < foregroundPullSpacing) return;
    if (!gate_.begin(LedgerSyncGate::Kind::pull, *owner_)) {
        if (reason != "foreground")
            Log::line("Orlen ledger: the " + reason + " pull waits for the " +
                      LedgerSyncGate::toString(gate_.running->kind) + " under way");
        return;
    }
    lastPullAt_ = wall;
    const std::string pulled = *owner_;
    std::weak_ptr<const bool> life = alive_;
    options_.transport.pullLedger(*this, pulled, [this, life, reason, pulled](LedgerTransport::Outcome outcome) {
        if (life.expired()) return;
        const std::string line = outcome ? reason + ": merged " + std::to_string(*outcome) + " ops from the account"
                                         : reason + " pull failed: " + outcome.error();
        Log::line("Orlen ledger: " + line);
        if (owner_ == pulled) lastLine_ = line;
        // Changes a failed push left behind go out after any pull.
        if (openLedgerPending() && !pushArmed() && !blocked_) schedulePush();
        transactionEnded();
    });
}

void MacLedger::flush(std::function<void(bool)> completion) {
    auto answer = [&](bool ok) {
        if (completion) completion(ok);
    };
    pushTimer_.cancel();
    pushTimer_ = {};
    ensureOwner();
    if (!openLedgerPending() || blocked_) {
        answer(!blocked_);
        return;
    }
    if (!options_.account.syncToken() || !owner_) {
        lastLine_ = "not signed in to Marivone (push waits)";
        answer(false);
        return;
    }
    if (!gate_.begin(LedgerSyncGate::Kind::push, *owner_)) {
        schedulePush();
        answer(false);
        return;
    }
    const std::int64_t started = generation_;
    const std::string pushed = *owner_;
    std::weak_ptr<const bool> life = alive_;
    options_.transport.pushLedger(
        *this, pushed, [this, life, started, pushed, completion](LedgerTransport::Outcome outcome) {
            if (life.expired()) return;
            bool result = false;
            if (!outcome) {
                if (owner_ == pushed) lastLine_ = "push failed: " + outcome.error();
            } else {
                if (generation_ == started) {
                    setPending(pushed, false);
                } else if (owner_ == pushed) {
                    schedulePush();
                }
                if (owner_ == pushed) lastLine_ = "pushed " + std::to_string(*outcome) + " ops to the account";
                result = true;
            }
            if (completion) completion(result);
            transactionEnded();
        });
}

void MacLedger::transactionEnded() {
    if (gate_.finish(owner_)) {
        lastPullAt_.reset();
        pull("account");
    }
}

void MacLedger::raiseMaxAt(const LedgerDocument& document) {
    for (const auto& op : document.ops) maxAtSeen_ = std::max(maxAtSeen_, op.at);
}

std::int64_t MacLedger::mergeFromAccount(const LedgerDocument& document, const std::string& owner) {
    ensureOwner();
    if (!owner_ || *owner_ != owner) throw SyncError::accountChanged();
    if (blocked_) throw LedgerStoreError(LedgerStoreError::blocked, *blocked_);
    const Ledger::Savepoint before = ledger_.savepoint();
    std::int64_t added = 0;
    try {
        added = static_cast<std::int64_t>(ledger_.merge(document));
    } catch (...) {
        ledger_.rollback(before);
        throw;
    }
    if (added == 0) {
        // Nothing new: not even a raised mark stays unsaved.
        ledger_.rollback(before);
        return 0;
    }
    if (!save()) {
        ledger_.rollback(before);
        throw LedgerStoreError(LedgerStoreError::saveFailed, blocked_.value_or("could not save ledger.json"));
    }
    raiseMaxAt(document);
    ++generation_;
    options_.center.post(ledgerChanged, {{"merged", added}});
    return added;
}

std::int64_t MacLedger::ledgerBytes() {
    ensureOwner();
    return envelopeBytes(ledger_.document());
}

std::int64_t MacLedger::envelopeBytes(const LedgerDocument& document) {
    try {
        return static_cast<std::int64_t>(LedgerEnvelope(std::nullopt, document).encode().size());
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace orlen
