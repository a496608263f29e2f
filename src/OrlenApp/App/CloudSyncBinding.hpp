#pragma once
// Channel sign-ins carried to the signed-in account: the automatic sends
// and the menu's send and copy (SignInSyncFlows) over the application's
// channel stores, with the sign-in code on the keyring and the menu kit's
// cards.
//
// Made by the application's graph once its channel stores, page pool and
// ledger exist, with everything it uses passed to its constructor; it goes
// before them. The launch reaches it through the application (CloudSync).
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
#include "Platform/Timeline.hpp"
#include "SettingsWindow/SignInsSettingsCompact.hpp"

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

class CloudSyncBinding final : public SignInsSettingsCompact::Flows {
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
        // The wall clock of the sealed copies and file names, and the
        // timeline of the retries and automatic sends.
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Timeline> timeline;
    };

    explicit CloudSyncBinding(Parts parts);
    ~CloudSyncBinding() override;
    CloudSyncBinding(const CloudSyncBinding&) = delete;
    CloudSyncBinding& operator=(const CloudSyncBinding&) = delete;

    // The automatic sends of the signed-in channels (the launch's, once).
    void startAutoPush();
    // The menu's commands and the Sign-ins pane's buttons.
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

    std::unique_ptr<Made> made_;
};

}  // namespace orlen
