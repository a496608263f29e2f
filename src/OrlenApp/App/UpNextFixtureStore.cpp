/*
 * Gathers a ledger, an Up Next store and an arrivals store over members of the same object, so the
 * three stay valid only while it lives. The constructor makes the ledger before the store that
 * takes it by reference, then fills the arrivals services. The destructor takes them down in the
 * opposite order. Sync calls go to NoSync, which answers them with an error.
 */
#include "App/UpNextFixtureStore.hpp"

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/WatchProbe.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Keychain.hpp"

namespace orlen {

// Completion runs inside the call, before it returns, so the caller must be ready for the answer
// by then.
void UpNextFixtureStore::NoSync::pullLedger(MacLedger&, const std::string&, Completion completion) {
    completion(std::unexpected(std::string("fixture data is showing")));
}

void UpNextFixtureStore::NoSync::pushLedger(MacLedger&, const std::string&, Completion completion) {
    completion(std::unexpected(std::string("fixture data is showing")));
}

// `kit_` is handed `gate_`, `keyring_`, `schemes_` and others, so it has to stay declared after
// them: members are built in declaration order, whatever this list says.
UpNextFixtureStore::UpNextFixtureStore(const std::filesystem::path& support, double now)
    : defaults_("orlen-upnext-fixtures", support, Defaults::Mode::Memory),
      time_(std::make_shared<ManualTimeline>(now)),
      kit_({gate_, keyring_, defaults_, http_, Clock::system(), center_, schemes_, std::string(), {}, {}, {}, time_}) {
    ledger_ = std::make_unique<MacLedger>(MacLedger::Options{support, account_, center_, time_, transport_, marks_, true});
    UpNextRun verify;
    verify.fixtures = true;
    LiveCheck::Clients none;
    none.tmdb = [] { return std::unique_ptr<TMDB>(); };
    none.tvmaze = [] { return std::unique_ptr<TVmaze>(); };
    // Holds its own share of the timeline, so it needs nothing from `this`.
    none.now = [time = time_] { return time->wall(); };
    // The channel lookup captures `this`, and the ledger, history and routes are members, so the
    // store must go before they do.
    store_ = std::make_unique<UpNextLedgerStore>(UpNextLedgerStore::Services{
        *ledger_,
        center_,
        time_,
        routes_,
        support,
        verify,
        [this](const std::string& id) { return ChannelCatalog::channel(id, defaults_); },
        WatchProbe::tickName,
        std::move(none),
        support / "live-report.txt",
        {},
        history_,
        defaults_,
        WatchEvidence::publicDomains(),
    });
    ArrivalsStore::Services arrivals;
    arrivals.support = support;
    arrivals.fixtures = true;
    arrivals.transport = StreamingAvailability::over();
    arrivals.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
    arrivals.setup.keychain = std::make_shared<MemoryKeychain>();
    arrivals.log = [](std::string_view) {};
    arrivals_ = std::make_unique<ArrivalsStore>(Clock::system(), std::move(arrivals));
}

// The store goes before the ledger it was built on; the plain members are destroyed after this
// body.
UpNextFixtureStore::~UpNextFixtureStore() {
    arrivals_.reset();
    store_.reset();
    ledger_.reset();
}

}  // namespace orlen
