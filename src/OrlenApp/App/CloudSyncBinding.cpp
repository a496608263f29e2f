/*
 * Builds the objects that carry channel sign-ins to the account or to a file, and hands each
 * command to one of two flows. The account flows reach the cloud object through callbacks, and
 * that object and the file flows work over one shared sign-ins object. All of them live in a
 * single struct, where member order is construction order and destruction runs in reverse.
 */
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
#include "ChannelSignIns/SignInCards.hpp"
#include "ChannelSignIns/SignInFileFlows.hpp"
#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "SignInData/SignInCodeStore.hpp"
#include "SignInSync/SignInProvenance.hpp"

namespace orlen {

struct CloudSyncBinding::Made {
    // The initialisers below read `parts`, never `given`, which is already moved from once the
    // first of them has run.
    explicit Made(Parts given)
        : parts(std::move(given)),
          jarRead(parts.objects.sessions,
                  [](double seconds, std::function<void()> fn) { return MainQueue::after(seconds, std::move(fn)); }),
          pages(parts.pool),
          signIns({parts.objects.sessions, jarRead, parts.defaults, parts.provenance, parts.objects.presence, pages,
                   parts.stagingRoot, g_get_host_name(), parts.clock}),
          cloud({parts.account, http, parts.ledger, signIns, parts.provenance, parts.clock, parts.timeline,
                 g_get_host_name(), AccountLedgerTransport::backoff}),
          codes(parts.codeItems),
          cards(parts.dialogs),
          flows({parts.account, parts.defaults, codes, cards, clipboard, parts.timeline,
                 [this](SignInSealing::Sealing sealing, CloudSignIns::LockedCopy locked,
                        std::function<void(CloudSignIns::PushResult)> done) {
                     // The callbacks capture `this`, so the struct must stay at one address; the
                     // binding keeps it on the heap and never copies it.
                     cloud.push(std::move(sealing), locked, std::move(done));
                 },
                 [this](CloudSignIns::Passphrase ask, std::function<void(CloudSignIns::PullResult)> done) {
                     cloud.pull(std::move(ask), std::move(done));
                 },
                 [&presence = parts.objects.presence](const std::string& id) -> std::optional<std::string> {
                     // The name is looked up at each call, so a channel added or renamed later is
                     // found as it then stands. An id that is not in the list gives no name. The
                     // presence is held by reference and must outlive the flows.
                     for (const auto& channel : presence.channels())
                         if (channel.id == id) return channel.name;
                     return std::nullopt;
                 },
                 [](const std::string& line) { Log::line(line); }, parts.usage}),
          fileFlows({parts.account, cards, clipboard, files,
                     [this](std::function<void(std::optional<SignInFileFlows::Jars>)> done) {
                         signIns.collect(SiteArchive::Kind::file, std::move(done));
                     },
                     [this](std::string passphrase, Bytes sealed, std::string source,
                            std::function<void(SignInFileFlows::ImportResult)> done) {
                         signIns.importBundle(std::move(passphrase), std::move(sealed), std::move(source),
                                              [] { return true; }, std::move(done));
                     },
                     g_get_host_name(), [clock = parts.clock] { return clock->wall(); }}) {}

    // Must stay the first member, since the members below are built from it.
    Parts parts;
    ChannelJarRead jarRead;
    Pages pages;
    ChannelSignIns signIns;
    // Must stay above `cloud`, which is built from it; declared lower, it would be handed over
    // before it is constructed. The same holds for `clipboard` and `files` above the flows that
    // take them.
    HttpClient http;
    CloudSignIns cloud;
    SignInCodeStore codes;
    SignInCards cards;
    SecretClipboard clipboard;
    SignInSyncFlows flows;
    NativeFiles files;
    SignInFileFlows fileFlows;
};

void CloudSyncBinding::Pages::releaseStore(const std::string& storeChannelID) { pool.releaseStore(storeChannelID); }

CloudSyncBinding::CloudSyncBinding(Parts parts) {
    // Refused before anything is built: the file flows call through the clock with no check of
    // their own, so a null one would otherwise fail only later, when a time is asked for.
    if (!parts.clock || !parts.timeline) throw std::invalid_argument("cloud sync: a clock and a timeline are required");
    made_ = std::make_unique<Made>(std::move(parts));
}

// Defined here, where Made is a complete type; in the header the unique_ptr could not delete it.
CloudSyncBinding::~CloudSyncBinding() = default;

void CloudSyncBinding::startAutoPush() { made_->flows.startAutoPush(made_->parts.objects.presence.signedIn); }

void CloudSyncBinding::pushFlow() { made_->flows.pushFlow(); }

void CloudSyncBinding::pullFlow() { made_->flows.pullFlow(); }

void CloudSyncBinding::exportFlow() { made_->fileFlows.exportFlow(); }

void CloudSyncBinding::afterSignIn() { made_->flows.afterSignIn(); }

void CloudSyncBinding::generateCode() { made_->flows.generateCode(); }

void CloudSyncBinding::importFlow() { made_->fileFlows.importFlow(); }

}  // namespace orlen
