#pragma once
// The automatic sends of channel sign-ins to the signed-in account: about a
// minute after launch, then every three hours, each skipped silently when
// signed out, without a sync token, while the sign-ins are locked with a
// code ("orlen.signins.lockWithCode"), while a send runs or within 300 s of
// the last automatic one. Sends are sealed for the account and never replace
// a copy locked with another code; their outcome is a log line.
//
// The channel stores, the page pool and the ledger are made with the
// application's graph, after the launch services are bound: `attach` hands
// them over before launching finishes.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ChannelSignIns/ChannelJarRead.hpp"
#include "ChannelSignIns/ChannelSignIns.hpp"
#include "ChannelSignIns/CloudSignIns.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class AccountSession;
class ChannelViewPool;
class Defaults;
class MacLedger;
class SignInProvenance;
struct ChannelObjects;

class CloudSyncBinding final : public CloudSync {
public:
    static constexpr const char* lockWithCodeKey = "orlen.signins.lockWithCode";
    static constexpr double launchDelay = 60;
    static constexpr double period = 10'800;
    static constexpr double spacing = 300;

    struct Parts {
        AccountSession& account;
        Defaults& defaults;
        ChannelObjects& objects;
        ChannelViewPool& pool;
        MacLedger& ledger;
        SignInProvenance& provenance;
        std::filesystem::path stagingRoot;
    };

    CloudSyncBinding();
    ~CloudSyncBinding() override;

    void attach(Parts parts);
    // Lets the stores go before the graph does; no send starts after it.
    void detach();
    void startAutoPush() override;
    // One automatic send; `reason` names it in the log lines.
    void autoPush(const std::string& reason);

private:
    struct Pages final : StorePages {
        explicit Pages(ChannelViewPool& pool) : pool(pool) {}
        void releaseStore(const std::string& storeChannelID) override;
        ChannelViewPool& pool;
    };
    struct Made;

    std::shared_ptr<Clock> clock_ = Clock::system();
    std::unique_ptr<Made> made_;
    bool pushing_ = false;
    std::optional<double> lastAutoPush_;
    MainQueue::Timer launch_;
    MainQueue::Timer every_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
