/*
 * Builds the watch ledger, the store that works on it and the arrivals store, and wires them to
 * the account, the metadata clients and the channel catalogue. Ledger and arrivals share one
 * support folder and the same fixture switch. The ledger must exist before its store, which keeps
 * to it until teardown.
 */
#include "App/UpNextBinding.hpp"

#include "ChannelModel/ChannelCatalog.hpp"
#include "Channels/WatchProbe.hpp"
#include "MediaMetadata/MetadataClients.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/AppNotifications.hpp"
#include "Support/AppPaths.hpp"
#include "UpNextVerify/UpNextVerify.hpp"

namespace orlen {

UpNextBinding::Marks::Marks(Defaults& defaults)
    : provenance(
          defaults,
          [&defaults](const std::string& id) {
              // Marks are kept under the catalogue's store identifier; an id that the catalogue
              // does not know is used as it stands.
              auto c = ChannelCatalog::channel(id, defaults);
              return c ? c->storeChannelID() : id;
          },
          Clock::system()) {}

int UpNextBinding::Marks::adoptFileMarks(const std::string& firstAccount) {
    return provenance.adoptFileMarks(firstAccount);
}

UpNextBinding::UpNextBinding(Parts parts)
    : time_(Timeline::system()),
      transport_(AccountLedgerTransport::Options{parts.account, http_, time_}),
      marks_(parts.defaults) {
    const auto verify = UpNextVerify::read(parts.environment);
    const auto support = parts.paths.support();
    MacLedger::Options options{support,          parts.account, parts.center, time_, transport_, marks_,
                               verify.fixtures, AppNotifications::didBecomeActive};
    // The transport and marks go in as members made in the initialiser list, so both are ready
    // before the ledger is.
    ledger_ = std::make_unique<MacLedger>(std::move(options));

    LiveCheck::Clients clients;
    // The clients are fetched on each call, so a TMDB client installed after this point is still
    // found.
    clients.tmdb = [&metadata = parts.metadata] { return metadata.installedTMDB(); };
    clients.tvmaze = [&metadata = parts.metadata] { return metadata.tvmaze(); };
    clients.now = [clock = Clock::system()] { return clock->wall(); };
    store_ = std::make_unique<UpNextLedgerStore>(UpNextLedgerStore::Services{
        *ledger_,
        parts.center,
        time_,
        parts.routes,
        support,
        verify,
        [&defaults = parts.defaults](const std::string& id) { return ChannelCatalog::channel(id, defaults); },
        WatchProbe::tickName,
        std::move(clients),
        LiveCheck::reportPath,
        std::move(parts.comingSoon),
        parts.history,
        parts.defaults,
        parts.metadata.watchEvidenceDomains(),
    });
    arrivals_ = std::make_unique<ArrivalsStore>(Clock::system(), ArrivalsStore::Services{
        support,
        verify.fixtures,
        StreamingAvailability::over(),
        parts.metadata.streamingAvailabilitySetup(),
        {},
    });
}

UpNextBinding::~UpNextBinding() {
    // The order is explicit: the store was given a reference to the ledger, so it has to go first.
    // Arrivals was not given the ledger.
    arrivals_.reset();
    store_.reset();
    ledger_.reset();
}

}  // namespace orlen
