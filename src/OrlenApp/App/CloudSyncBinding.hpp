#pragma once
// Channel sign-ins carried to the signed-in account: the automatic sends
// and the menu's send and copy (SignInSyncFlows) over the application's
// channel stores, with the sign-in code on the keyring and the menu kit's
// cards.
//
// The channel stores, the page pool and the ledger are made with the
// application's graph, after the launch services are bound: `attach` hands
// them over before launching finishes.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ChannelSignIns/ChannelJarRead.hpp"
#include "ChannelSignIns/ChannelSignIns.hpp"
#include "ChannelSignIns/CloudSignIns.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "SettingsWindow/SignInsSettingsCompact.hpp"
#include "Shell/LaunchServices.hpp"

namespace qx {
class QXDialog;
}

namespace orlen {

class AccountSession;
class KeychainItems;
class UsageCounting;
class ChannelViewPool;
class Defaults;
class MacLedger;
class SignInProvenance;
struct ChannelObjects;

class CloudSyncBinding final : public CloudSync, public SignInsSettingsCompact::Flows {
public:
    struct Parts {
        AccountSession& account;
        Defaults& defaults;
        ChannelObjects& objects;
        ChannelViewPool& pool;
        MacLedger& ledger;
        SignInProvenance& provenance;
        std::filesystem::path stagingRoot;
        KeychainItems& codeItems;  // where the sign-in code is kept
        qx::QXDialog& dialogs;
        std::function<UsageCounting*()> usage;
    };

    CloudSyncBinding();
    ~CloudSyncBinding() override;

    void attach(Parts parts);
    // Lets the stores go before the graph does; no send starts after it.
    void detach();
    void startAutoPush() override;
    // The menu's commands and the Sign-ins pane's buttons; nothing before attach.
    void pushFlow() override;
    void pullFlow() override;
    void exportFlow() override;
    void importFlow() override;
    void generateCode() override;
    // The lock choice after a sign-in, when it is not made yet.
    void afterSignIn();

private:
    struct Pages final : StorePages {
        explicit Pages(ChannelViewPool& pool) : pool(pool) {}
        void releaseStore(const std::string& storeChannelID) override;
        ChannelViewPool& pool;
    };
    struct Made;

    std::shared_ptr<Clock> clock_ = Clock::system();
    std::unique_ptr<Made> made_;
};

}  // namespace orlen
