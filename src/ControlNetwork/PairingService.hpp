#pragma once
// This machine's side of the pairing exchange. The host opens a window with a
// fresh six-digit code; a phone starts an exchange (POST "/pair/v1/start") and
// proves it derived the same key (POST "/pair/v1/confirm"); the key then goes
// to the pairing store.
//
// One code per window, and one code-mode pairing per code; three wrong proofs
// lock the window until the next beginPairing(). At most 32 half-done
// exchanges are kept, and each start drops those older than twice the code's
// lifetime. Account mode (the household account's code) needs no open window.
// Every member may be called from any thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/PairingCode.hpp"
#include "MediaControl/PairingMessages.hpp"
#include "MediaControl/PairingStore.hpp"

namespace orlen {

class PairingService {
public:
    // Seconds since 1970-01-01 UTC.
    using Now = std::function<double()>;
    using FingerprintSource = std::function<std::optional<std::string>()>;
    using AccountCodes = std::function<std::vector<std::string>()>;

    static constexpr std::size_t maxPending = 32;
    static constexpr int maxWrongTries = 3;

    struct Pending {
        Bytes clientNonce;
        Bytes serverNonce;
        std::string deviceId;
        std::string deviceName;
        double startedAt = 0;
    };

    PairingService(std::shared_ptr<PairingStore> store, std::string macName, FingerprintSource certFingerprint,
                   double codeLifetime, Now now);

    // Opens the window with a fresh code; drops every pending exchange and
    // lifts a lock-out.
    PairingCode beginPairing();
    // Closes the window: no code, no pending exchanges; a lock-out stays.
    void endPairing();

    // The stored code, even when it is no longer live.
    std::optional<PairingCode> currentCode() const;
    bool isLocked() const;
    const std::string& macName() const { return macName_; }

    // Set once by the host, before the control server starts. The provider is
    // called with the service's lock held and must not call back into it.
    void setAccountCodes(AccountCodes codes) { accountCodes_ = std::move(codes); }

    // Throws ControlError.
    PairStartResponse start(const PairStartRequest& request);
    // Throws ControlError, or the store's own error when the pairing cannot be
    // saved (the exchange is consumed all the same).
    PairConfirmResponse confirm(const PairConfirmRequest& request);

    std::size_t pendingCount() const;

private:
    std::optional<PairConfirmResponse> accountConfirm(std::unique_lock<std::mutex>& held, const Pending& pending,
                                                      const Bytes& proof, const std::string& serverNonceKey);
    PairConfirmResponse save(const Pairing& pairing, const Bytes& key, const char* prefix);

    std::string macName_;
    std::shared_ptr<PairingStore> store_;
    Now now_;
    double codeLifetime_;
    mutable std::mutex lock_;
    std::optional<PairingCode> code_;
    std::int64_t wrongTries_ = 0;
    bool locked_ = false;
    std::map<std::string, Pending> pending_;
    bool open_ = false;
    FingerprintSource certFingerprint_;
    AccountCodes accountCodes_;
};

}  // namespace orlen
