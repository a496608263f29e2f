/*
 * One slot holds the running transfer; begin fills it or notes a refused pull, and finish empties
 * it.
 */
#include "MediaLedger/LedgerSyncGate.hpp"

namespace orlen {

std::optional<LedgerSyncGate::Kind> LedgerSyncGate::kindFrom(std::string_view text) {
    if (text == "pull") return Kind::pull;
    if (text == "push") return Kind::push;
    return std::nullopt;
}

bool LedgerSyncGate::begin(Kind kind, std::string owner) {
    if (!running) {
        running = Running{kind, std::move(owner)};
        return true;
    }
    if (kind == Kind::pull) pullAsked = true;
    return false;
}

std::optional<std::string> LedgerSyncGate::finish(std::optional<std::string> liveOwner) {
    running.reset();
    // Several refused pulls count as one, and without a live owner the owed pull is dropped.
    bool owed = pullAsked;
    pullAsked = false;
    if (owed && liveOwner) return liveOwner;
    return std::nullopt;
}

}  // namespace orlen
