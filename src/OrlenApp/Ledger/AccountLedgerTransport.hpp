#pragma once
// The ledger's way to the account: the app-sync document "orlen-player",
// whose payload is the account envelope (the sealed sign-ins and the ledger
// side by side). A push keeps the sign-ins half byte for byte, merges the
// account's ledger first and writes the union under the version it read,
// trying again after a conflict (three writes at most). The exchanges run on
// a worker queue; everything that touches the store runs on the main loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OrlenAccount/SignInBinding.hpp"
#include "OrlenApp/Ledger/LedgerTransport.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

class AccountSession;
class HttpClient;
class Timeline;

class AccountLedgerTransport final : public LedgerTransport {
public:
    static constexpr int maxAttempts = 3;

    struct Options {
        AccountSession& account;
        HttpClient& http;
        std::shared_ptr<Timeline> time;
        // Seconds to wait after conflict number `attempt` (1 or 2).
        std::function<double(int attempt)> pause = backoff;
    };

    explicit AccountLedgerTransport(Options options);
    ~AccountLedgerTransport() override;

    void pullLedger(MacLedger& store, const std::string& owner, Completion completion) override;
    void pushLedger(MacLedger& store, const std::string& owner, Completion completion) override;

    // 0.5 × 2^(attempt − 1) s plus a random 0 to 0.3 s.
    static double backoff(int attempt);

private:
    struct Exchange;
    std::optional<SignInBinding::Current> start(const std::string& owner, const Completion& completion) const;
    void pushAttempt(std::shared_ptr<Exchange> exchange);

    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue worker_{"account transport"};
};

}  // namespace orlen
