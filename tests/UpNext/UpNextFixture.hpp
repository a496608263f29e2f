#pragma once
// An Up Next store over a real ledger store on a support folder of its own
// (the ledger tests' fixture: a signed-out account of its own, a manual time
// line, a transport the test answers), with the built-in channels and the
// history's own tidying of page titles.
#include <memory>
#include <string>

#include "../Ledger/LedgerFixture.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "MediaServe/MeshRoutes.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/WatchedTitles.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen::upnexttest {

namespace fs = std::filesystem;

// The Recently watched history's tidying rule, and latest titles the test sets.
struct PageTitles : WatchedTitles {
    std::vector<Entry> entries;
    std::string cleanTitle(const std::string& rawTitle, const Channel& channel) const override {
        return RecentlyWatched::clean(rawTitle, channel);
    }
    std::vector<Entry> recentTitles() const override { return entries; }
};

class UpNextFixture : public ledgertest::LedgerFixture {
protected:
    PageTitles history;
    std::shared_ptr<MeshRoutes> routes = std::make_shared<MeshRoutes>();
    std::unique_ptr<MacLedger> ledger;
    int comingSoonTouched = 0;
    // The TMDB and TVmaze clients the store makes (none by default).
    LiveCheck::Clients clients;

    UpNextLedgerStore::Services services(MacLedger& on, UpNextRun verify = {}) {
        LiveCheck::Clients live = clients;
        if (!live.tmdb) live.tmdb = [] { return std::unique_ptr<TMDB>(); };
        live.now = [this] { return time->wall(); };
        return UpNextLedgerStore::Services{
            on,
            center,
            time,
            *routes,
            support,
            verify,
            [this](const std::string& id) { return ChannelCatalog::channel(id, defaults); },
            "orlen.watchTick",
            std::move(live),
            support / "live-report.txt",
            [this] { ++comingSoonTouched; },
            history,
            defaults,
            WatchEvidence::publicDomains(),
        };
    }
    std::unique_ptr<UpNextLedgerStore> makeStore(UpNextRun verify = {}) {
        if (!ledger) ledger = make(verify.fixtures);
        return std::make_unique<UpNextLedgerStore>(services(*ledger, verify));
    }
    // The ledger store, its one-time import done while no older file was there.
    void madeWithoutOlderFiles() {
        ledger = make();
        ASSERT_EQ(ledger->migrateIfNeeded(showsFile(), support / EvidenceRecord::fileName).kind,
                  MacLedger::MigrationResult::Kind::noLegacyFile);
    }
    fs::path showsFile() const { return support / ShowsFile::fileName; }

    static std::vector<std::int64_t> ids(const std::vector<FollowedShow>& shows) {
        std::vector<std::int64_t> out;
        for (const auto& s : shows) out.push_back(s.tmdbID);
        return out;
    }
    // Another computer's ledger operations, merged as the account's copy.
    void mergeFromOtherComputer(const Ledger& other) {
        ASSERT_NO_THROW(ledger->mergeFromAccount(other.document(), keyOf("ana@example.com")));
    }
};

}  // namespace orlen::upnexttest
