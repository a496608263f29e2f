#pragma once
// An Up Next store and a film arrivals store in fixtures mode for the
// pictures of the tool runs: preferences of their own in memory, a watch
// ledger in fixtures mode over a signed-out account kit of its own (its gate
// shut, its keyring in memory), no sync, no history and no TMDB, TVmaze or
// Streaming Availability client. It reads nothing of the user's but a
// ledger meta file in `support` (there is none in a fresh folder) and writes
// nothing at all. Main loop only.
#include <filesystem>
#include <memory>

#include "MarivoneAccount/MarivoneAccountGate.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/LedgerTransport.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/SchemeHandlers.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/WatchedTitles.hpp"

namespace orlen {

class UpNextFixtureStore {
public:
    // The fixtures are laid out around `now`.
    UpNextFixtureStore(const std::filesystem::path& support, double now);
    ~UpNextFixtureStore();
    UpNextFixtureStore(const UpNextFixtureStore&) = delete;
    UpNextFixtureStore& operator=(const UpNextFixtureStore&) = delete;

    UpNextLedgerStore& store() { return *store_; }
    ArrivalsStore& arrivals() { return *arrivals_; }
    MacLedger& ledger() { return *ledger_; }
    Defaults& defaults() { return defaults_; }
    HttpClient& http() { return http_; }

private:
    // A fixtures-mode ledger never syncs: each call completes at once.
    struct NoSync final : LedgerTransport {
        void pullLedger(MacLedger&, const std::string&, Completion completion) override;
        void pushLedger(MacLedger&, const std::string&, Completion completion) override;
    };
    struct NoMarks final : SignInMarks {
        int adoptFileMarks(const std::string&) override { return 0; }
    };
    struct NoHistory final : WatchedTitles {
        std::string cleanTitle(const std::string& rawTitle, const Channel&) const override { return rawTitle; }
        std::vector<Entry> recentTitles() const override { return {}; }
    };

    NotificationCenter center_;
    Defaults defaults_;
    std::shared_ptr<ManualTimeline> time_;
    HttpClient http_;
    marivone::MarivoneAccountGate gate_;
    MemoryKeychainItems keyring_;
    DesktopSchemeHandlers schemes_;
    marivone::MarivonePro kit_;
    AccountSession account_{kit_};
    NoSync transport_;
    NoMarks marks_;
    NoHistory history_;
    MeshRoutes routes_;
    std::unique_ptr<MacLedger> ledger_;
    std::unique_ptr<UpNextLedgerStore> store_;
    std::unique_ptr<ArrivalsStore> arrivals_;
};

}  // namespace orlen
