#pragma once
// The channel sign-ins of this computer: the capture of every channel store
// into sign-in jars, and the restore of a sealed sign-in bundle into the
// stores, channel by channel under the import rules (SignInImport): website
// data first, then the cookies; then the provenance of what was applied and a
// fresh reading of the signed-in channels.
//
// Everything that touches WebKit runs on the main thread; archiving, the seal
// (a key derivation) and the extraction of website data run on the object's
// worker. Completions come on the main thread. Made once by its owner, who
// keeps it while any operation runs; a completion still due when it goes is
// dropped.
#include <expected>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelKeys/SignInImport.hpp"
#include "Core/Bytes.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/SerialQueue.hpp"
#include "SignInData/SiteArchive.hpp"

namespace orlen {

class ChannelJarRead;
class ChannelPresence;
class ChannelSessions;
class SignInProvenance;
struct Channel;

// Lets every live page of a store go before its website data is replaced
// (the application's page pool does it: ChannelViewPool::releaseStore).
class StorePages {
public:
    virtual ~StorePages() = default;
    virtual void releaseStore(const std::string& storeChannelID) = 0;
};

class ChannelSignIns {
public:
    struct Services {
        ChannelSessions& sessions;      // the stores' sessions and folders
        ChannelJarRead& jarRead;
        Defaults& defaults;             // the user's sites
        SignInProvenance& provenance;
        ChannelPresence& presence;      // refreshed after an import
        StorePages& pages;
        std::filesystem::path stagingRoot;  // SiteArchive::stagingRootOf
        std::string host;                   // this computer's name, recorded in each jar
        std::shared_ptr<Clock> clock;
    };
    using Jars = std::vector<SignInBundle::Jar>;
    // The number of channels applied, or why nothing was.
    using ImportResult = std::expected<int, std::exception_ptr>;

    explicit ChannelSignIns(Services services);
    ~ChannelSignIns();
    ChannelSignIns(const ChannelSignIns&) = delete;
    ChannelSignIns& operator=(const ChannelSignIns&) = delete;

    // The channels whose stores are captured: the built-in ones, then the
    // user's sites, without those that need no sign-in.
    std::vector<Channel> capturedChannels() const;
    // One jar per channel, sorted by id: each store is read once (within 10 s)
    // and archived; none at all when any store did not answer in time.
    void collect(SiteArchive::Kind kind, std::function<void(std::optional<Jars>)> completion);

    // Opens `sealed` with `passphrase` (not read for an account-held bundle),
    // keeps the jars of this computer's channels, one per store, and applies
    // each the rules allow while `stillBound` holds. `source` is recorded as
    // where the applied sign-ins came from (an account binding, or "file").
    // The error is the seal's or the decoder's when the bundle does not open
    // (nothing changed), SyncError::accountChanged when the binding went.
    void importBundle(std::string passphrase, Bytes sealed, std::string source, std::function<bool()> stillBound,
                      std::function<void(ImportResult)> completion);

    // Writes the log lines of the verdicts, records the applied channels and
    // refreshes the signed-in channels; the result the import ends with.
    ImportResult finish(const SignInImport::Outcome& outcome, const std::string& source);

private:
    std::optional<Channel> channel(const std::string& id) const;
    void apply(const SignInBundle::Jar& jar, std::function<void()> done);

    Services services_;
    SiteArchive archive_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue worker_{"orlen-signins"};
};

}  // namespace orlen
