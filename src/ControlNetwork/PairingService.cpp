/*
 * Pairs a device in two calls: start records the client's nonce beside a fresh server nonce, and
 * confirm checks a proof made with the key derived from a code and both nonces. The code is either
 * the one beginPairing minted or, in account mode, one of those accountCodes_ supplies. One mutex
 * guards the code, the try count and the pending exchanges, and it is released before the store is
 * called or a refusal is logged. Pending exchanges are keyed by the server nonce's text, which the
 * client sends back to name its exchange.
 */
#include "ControlNetwork/PairingService.hpp"

#include <algorithm>
#include <stdexcept>

#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlKeyDerivation.hpp"
#include "MediaControl/ControlLog.hpp"

namespace orlen {
namespace {

using K = ControlError::Kind;

// Must be called with the lock held, as unlocking a lock that is not owned throws. The detailed
// reason goes to the log; the thrown error carries only the kind.
[[noreturn]] void refuse(std::unique_lock<std::mutex>& held, const std::string& reason, K kind) {
    held.unlock();
    ControlLog::note("pair confirm refused: " + reason);
    throw ControlError::of(kind);
}

}  // namespace

PairingService::PairingService(std::shared_ptr<PairingStore> store, std::string macName,
                               FingerprintSource certFingerprint, double codeLifetime, Now now)
    : macName_(std::move(macName)),
      store_(std::move(store)),
      now_(std::move(now)),
      codeLifetime_(codeLifetime),
      certFingerprint_(std::move(certFingerprint)) {
    if (!now_) throw std::invalid_argument("PairingService: no clock was given");
}

// Replaces any earlier code and lifts a lockout. Exchanges already started are dropped, so their
// devices have to call start again.
PairingCode PairingService::beginPairing() {
    std::lock_guard held(lock_);
    code_ = PairingCode::mint(now_(), codeLifetime_);
    wrongTries_ = 0;
    locked_ = false;
    open_ = true;
    pending_.clear();
    return *code_;
}

// locked_ is left alone, so isLocked still reports a lockout until the next beginPairing.
void PairingService::endPairing() {
    std::lock_guard held(lock_);
    code_.reset();
    open_ = false;
    pending_.clear();
}

std::optional<PairingCode> PairingService::currentCode() const {
    std::lock_guard held(lock_);
    return code_;
}

bool PairingService::isLocked() const {
    std::lock_guard held(lock_);
    return locked_;
}

std::size_t PairingService::pendingCount() const {
    std::lock_guard held(lock_);
    return pending_.size();
}

PairStartResponse PairingService::start(const PairStartRequest& request) {
    Bytes clientNonce = request.validated();
    Bytes serverNonce = ControlBytes::random(16);
    std::string serverNonceText = ControlBytes::base64URLEncoded(serverNonce);
    {
        std::lock_guard held(lock_);
        double cutoff = now_() - 2 * codeLifetime_;
        // With a lifetime of 120 seconds, an exchange started at 1000 is dropped by a start at
        // 1240 or later.
        std::erase_if(pending_, [&](const auto& entry) { return !(entry.second.startedAt > cutoff); });
        if (pending_.size() >= maxPending) {
            std::vector<std::map<std::string, Pending>::iterator> byAge;
            for (auto it = pending_.begin(); it != pending_.end(); ++it) byAge.push_back(it);
            std::sort(byAge.begin(), byAge.end(),
                      [](const auto& a, const auto& b) { return a->second.startedAt < b->second.startedAt; });
            // Leaves maxPending - 1 entries, so the new one fits; at exactly maxPending only the
            // oldest goes. Erasing from a map keeps the other collected iterators valid.
            std::size_t drop = pending_.size() - (maxPending - 1);
            for (std::size_t i = 0; i < drop; ++i) pending_.erase(byAge[i]);
        }
        pending_[serverNonceText] =
            Pending{std::move(clientNonce), serverNonce, request.deviceId, request.deviceName, now_()};
    }
    PairStartResponse response;
    response.serverNonce = serverNonceText;
    if (certFingerprint_) response.certFingerprint = certFingerprint_();
    response.macName = macName_;
    return response;
}

// Callers release lock_ first, so a slow store does not hold up other exchanges. If the store
// throws, no pairing is logged.
PairConfirmResponse PairingService::save(const Pairing& pairing, const Bytes& key, const char* prefix) {
    store_->save(pairing, key);
    ControlLog::note(std::string(prefix) + "device=" + pairing.deviceId + " keyHash=" + pairing.keyHash.substr(0, 12));
    return PairConfirmResponse{true, macName_};
}

// Returns empty with the lock still held, which the caller's refuse relies on; on a match it
// releases the lock itself. accountCodes_ runs under the lock, so it must not call back into this
// service.
std::optional<PairConfirmResponse> PairingService::accountConfirm(std::unique_lock<std::mutex>& held,
                                                                  const Pending& pending, const Bytes& proof,
                                                                  const std::string& serverNonceKey) {
    if (!accountCodes_) return std::nullopt;
    double createdAt = now_();
    std::optional<Bytes> matched;
    for (const std::string& code : accountCodes_()) {
        Bytes key = ControlKeyDerivation::derive(code, pending.clientNonce, pending.serverNonce);
        if (ControlKeyDerivation::isValidProof(proof, key, pending.serverNonce)) matched = std::move(key);
    }
    if (!matched) return std::nullopt;
    Pairing pairing{pending.deviceId, pending.deviceName, Pairing::keyHashOf(*matched), createdAt};
    pending_.erase(serverNonceKey);
    held.unlock();
    return save(pairing, *matched, "paired by Marivone account ");
}

PairConfirmResponse PairingService::confirm(const PairConfirmRequest& request) {
    std::optional<Bytes> proof = ControlBytes::fromBase64URL(request.proof);
    if (!proof) throw ControlError::malformedRequest("proof");

    std::unique_lock held(lock_);
    auto it = pending_.find(request.serverNonce);
    if (it == pending_.end() || it->second.deviceId != request.deviceId)
        refuse(held, "unknown or consumed exchange", K::pairingUnknownSession);
    // A copy, because the entry is erased before its device id and name go into the pairing.
    Pending pending = it->second;

    if (request.isAccountMode()) {
        if (auto response = accountConfirm(held, pending, *proof, request.serverNonce)) return *response;
        refuse(held, "account proof did not match", K::pairingRefused);
    }

    // Comes before the code check because a lockout also clears code_: the answer is then
    // pairingLocked and not pairingRefused.
    if (locked_ || !open_) refuse(held, "pairing closed or locked", K::pairingLocked);
    if (!code_ || !code_->isLive(now_())) refuse(held, "no live code", K::pairingRefused);

    Bytes key = ControlKeyDerivation::derive(code_->digits, pending.clientNonce, pending.serverNonce);
    if (ControlKeyDerivation::isValidProof(*proof, key, pending.serverNonce)) {
        // The exchange and the code are spent before the lock is released, so a second confirm
        // with the same nonce finds nothing. Should the store then fail, pairing needs a new
        // beginPairing.
        pending_.erase(it);
        code_.reset();
        open_ = false;
        wrongTries_ = 0;
        Pairing pairing{pending.deviceId, pending.deviceName, Pairing::keyHashOf(key), now_()};
        held.unlock();
        return save(pairing, key, "paired ");
    }

    // Tries add up across all exchanges for the current code. Below the limit the exchange stays
    // pending, so the device can send another proof for it; at the limit the code and every
    // pending exchange go.
    wrongTries_ += 1;
    std::int64_t tries = wrongTries_;
    if (tries >= maxWrongTries) {
        locked_ = true;
        code_.reset();
        pending_.clear();
    }
    refuse(held, "bad proof (" + std::to_string(tries) + " of 3)",
           tries >= maxWrongTries ? K::pairingLocked : K::pairingRefused);
}

}  // namespace orlen
