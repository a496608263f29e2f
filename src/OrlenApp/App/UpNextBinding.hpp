#pragma once
// Up Next in the application: the watch ledger of this computer (its file in
// the support folder, synced through the signed-in account's app-sync
// document) and the Up Next store over it, made once by the composition root
// and torn down store first, and the film arrivals store beside them (torn
// down before both). The Coming Soon model the store touches is not built
// yet: the stand-in says so.
#include <functional>
#include <memory>

#include "MediaServe/MeshRoutes.hpp"
#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "SignInSync/SignInProvenance.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"

namespace orlen {

class AccountSession;
class AppPaths;
class Defaults;
class MetadataClients;
class NotificationCenter;

class UpNextBinding {
public:
    struct Parts {
        AccountSession& account;
        NotificationCenter& center;
        // The library servers' shared routes.
        MeshRoutes& routes;
        const AppPaths& paths;
        const EnvMap& environment;
        // The channels' catalogue with the user's sites, sign-in sync's
        // marks, adopted by the first account that signs in, and Up Next's
        // automatic-following switch.
        Defaults& defaults;
        // The TMDB and TVmaze clients of the schedule refresh, the follow
        // offers, automatic following and the live check.
        MetadataClients& metadata;
        // Touched once on the main loop's next turn: the Coming Soon model.
        std::function<void()> comingSoon;
        // The Recently watched history, made before the binding: the store
        // reads its latest titles from its start.
        WatchedTitles& history;
    };

    explicit UpNextBinding(Parts parts);
    ~UpNextBinding();
    UpNextBinding(const UpNextBinding&) = delete;
    UpNextBinding& operator=(const UpNextBinding&) = delete;

    MacLedger& ledger() { return *ledger_; }
    UpNextLedgerStore& store() { return *store_; }
    // The film arrivals of Streaming Availability, for the Watching pane and
    // the Coming Soon calendar.
    ArrivalsStore& arrivals() { return *arrivals_; }
    // Sign-in sync's marks, the one keeper of the preferences.
    SignInProvenance& provenance() { return marks_.provenance; }

private:
    // Sign-in sync's record of where each sign-in came from, kept in the
    // preferences (the channel presence reads the same record).
    struct Marks final : SignInMarks {
        explicit Marks(Defaults& defaults);
        int adoptFileMarks(const std::string& firstAccount) override;
        SignInProvenance provenance;
    };

    std::shared_ptr<Timeline> time_;
    HttpClient http_;
    AccountLedgerTransport transport_;
    Marks marks_;
    std::unique_ptr<MacLedger> ledger_;
    std::unique_ptr<UpNextLedgerStore> store_;
    std::unique_ptr<ArrivalsStore> arrivals_;
};

}  // namespace orlen
