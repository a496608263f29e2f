#include "App/CloudSyncBinding.hpp"

#include <glib.h>

#include <stdexcept>

#include "Channels/ChannelObjects.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"
#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/Timeline.hpp"
#include "SignInSync/SignInProvenance.hpp"

namespace orlen {

struct CloudSyncBinding::Made {
    Made(Parts parts, std::shared_ptr<Clock> clock)
        : parts(parts),
          jarRead(parts.objects.sessions,
                  [](double seconds, std::function<void()> fn) { return MainQueue::after(seconds, std::move(fn)); }),
          pages(parts.pool),
          signIns({parts.objects.sessions, jarRead, parts.defaults, parts.provenance, parts.objects.presence, pages,
                   parts.stagingRoot, g_get_host_name(), clock}),
          cloud({parts.account, http, parts.ledger, signIns, parts.provenance, clock, Timeline::system(),
                 g_get_host_name(), AccountLedgerTransport::backoff}) {}

    Parts parts;
    ChannelJarRead jarRead;
    Pages pages;
    ChannelSignIns signIns;
    HttpClient http;
    CloudSignIns cloud;
};

void CloudSyncBinding::Pages::releaseStore(const std::string& storeChannelID) { pool.releaseStore(storeChannelID); }

CloudSyncBinding::CloudSyncBinding() = default;

CloudSyncBinding::~CloudSyncBinding() { *alive_ = false; }

void CloudSyncBinding::attach(Parts parts) { made_ = std::make_unique<Made>(parts, clock_); }

void CloudSyncBinding::detach() { made_.reset(); }

void CloudSyncBinding::startAutoPush() {
    if (!made_) throw std::logic_error("cloud sync: started before the channel stores were attached");
    std::weak_ptr<bool> life = alive_;
    launch_ = MainQueue::after(launchDelay, [this, life] {
        if (!life.expired()) autoPush("launch");
    });
    every_ = MainQueue::every(period, [this, life] {
        if (life.expired()) return false;
        autoPush("every three hours");
        return true;
    });
}

void CloudSyncBinding::autoPush(const std::string& reason) {
    if (!made_) return;
    AccountSession& account = made_->parts.account;
    if (!account.token() || !account.syncToken()) return;
    if (made_->parts.defaults.boolOr(lockWithCodeKey, false)) return;
    if (pushing_) return;
    const double now = clock_->wall();
    if (lastAutoPush_ && now - *lastAutoPush_ <= spacing) return;
    pushing_ = true;
    lastAutoPush_ = now;
    std::weak_ptr<bool> life = alive_;
    made_->cloud.push(SignInSealing::Account{}, CloudSignIns::LockedCopy::refuse,
                      [this, life, reason](CloudSignIns::PushResult result) {
                          if (life.expired()) return;
                          pushing_ = false;
                          if (!result) {
                              Log::line("Orlen sign-ins: automatic send failed (" + reason +
                                        "): " + AccountEnvelopeDocument::sentence(result.error()));
                              return;
                          }
                          std::string line = "Orlen sign-ins: sent " + std::to_string(result->channels) +
                                             " channels (" + std::to_string(result->bytes) + " bytes, " + reason + ")";
                          if (!result->trimmed.empty()) {
                              line += "; stored data left out for ";
                              for (std::size_t i = 0; i < result->trimmed.size(); ++i)
                                  line += (i ? "," : "") + result->trimmed[i];
                          }
                          Log::line(line);
                      });
}

}  // namespace orlen
