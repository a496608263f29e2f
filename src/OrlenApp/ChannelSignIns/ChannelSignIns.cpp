/*
 * Captures the channel stores into jars and puts a sealed bundle's jars back into them. `collect`
 * reads each store's cookies, archives its folder on `worker_` and gathers the jars on the main
 * thread. `importBundle` opens the seal on `worker_`, then hands `SignInImport::run` the callbacks
 * that read a store, `apply` a jar and `finish` the import. Work hops between the two threads by
 * posting, and results are touched only after the hop back, so no lock is needed. Main-thread
 * continuations test a weak pointer to `alive_` first and drop out when the object is gone.
 */
#include "ChannelSignIns/ChannelSignIns.hpp"

#include <algorithm>
#include <map>

#include "ChannelKeys/SignInSeal.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelSignIns/ChannelJarRead.hpp"
#include "Channels/ChannelSessions.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "SignInSync/SignInProvenance.hpp"

namespace orlen {
namespace fs = std::filesystem;

ChannelSignIns::ChannelSignIns(Services services)
    : services_(std::move(services)), archive_(services_.stagingRoot) {}

ChannelSignIns::~ChannelSignIns() { *alive_ = false; }

std::vector<Channel> ChannelSignIns::capturedChannels() const {
    std::vector<Channel> channels = ChannelCatalog::builtin();
    for (Channel& c : CustomChannels::all(services_.defaults)) channels.push_back(std::move(c));
    // Runs after both lists are joined, so the rule holds for the user's sites as well as the
    // built-in channels.
    std::erase_if(channels, [](const Channel& c) { return ChannelPresence::noLoginNeeded().contains(c.id); });
    return channels;
}

std::optional<Channel> ChannelSignIns::channel(const std::string& id) const {
    return ChannelCatalog::channel(id, services_.defaults);
}

void ChannelSignIns::collect(SiteArchive::Kind kind, std::function<void(std::optional<Jars>)> completion) {
    // Channels by store, in catalogue order within a store.
    std::vector<std::pair<std::string, std::vector<std::string>>> stores;
    for (const Channel& c : capturedChannels()) {
        std::string identifier = services_.sessions.identifier(c);
        // A linear search over a vector keeps the stores in the order they were first met, which a
        // map keyed by identifier would not.
        auto it = std::find_if(stores.begin(), stores.end(), [&](const auto& s) { return s.first == identifier; });
        if (it == stores.end()) stores.push_back({identifier, {c.id}});
        else it->second.push_back(c.id);
    }
    // The count of stores still due, shared by their callbacks. A failure is only noted and the
    // completion waits for the last store, so it runs once: with three stores and the second
    // silent, `left` goes 3, 2, 1, 0 and the empty answer is given at 0.
    struct Collect {
        std::size_t left = 0;
        bool failed = false;
        Jars jars;
        std::function<void(std::optional<Jars>)> completion;
        void answered() {
            if (--left > 0) return;
            if (failed) return completion(std::nullopt);
            // Stores answer in no fixed order, so the jars are sorted by id to make the result the
            // same from run to run.
            std::stable_sort(jars.begin(), jars.end(),
                             [](const SignInBundle::Jar& a, const SignInBundle::Jar& b) { return a.id < b.id; });
            completion(std::move(jars));
        }
    };
    auto run = std::make_shared<Collect>();
    run->completion = std::move(completion);
    // Without stores nothing would count down to the completion, so it is called here with an
    // empty list, which differs from the no-value answer of a failed capture.
    if (stores.empty()) return run->completion(Jars{});
    // Set in full before the first read starts, so an early answer cannot bring the count to zero
    // while stores are still to be asked.
    run->left = stores.size();
    for (auto& [identifier, ids] : stores) {
        services_.jarRead.read(
            identifier, ChannelJarRead::timeLimit,
            [this, alive = std::weak_ptr(alive_), run, kind, identifier, ids](std::optional<ChannelJarRead::Cookies> cookies) {
                if (alive.expired()) return;
                if (!cookies) {
                    Log::line("Orlen sign-ins: the store " + identifier + " did not answer within 10 s");
                    run->failed = true;
                    return run->answered();
                }
                fs::path folder = services_.sessions.dataFolder(identifier);
                // Archiving walks files, so it leaves the main thread. The cookies travel with the
                // task and come back beside the archive.
                worker_.post([this, alive, run, kind, ids, folder, cookies = std::move(*cookies)]() mutable {
                    std::optional<Bytes> archived;
                    std::error_code ec;
                    // The error code form does not throw. A store with no folder yet gives jars
                    // with cookies and no website data, which is not a failure.
                    if (fs::is_directory(folder, ec)) archived = archive_.archive(folder, kind);
                    MainQueue::post([this, alive, run, ids, cookies = std::move(cookies), archived = std::move(archived)] {
                        if (alive.expired()) return;
                        // Channels that share a store each get a jar with the same cookies and
                        // archive: a store used by two channels is read once and adds two jars.
                        for (const std::string& id : ids) run->jars.emplace_back(id, cookies, archived, services_.host);
                        run->answered();
                    });
                });
            });
    }
}

void ChannelSignIns::importBundle(std::string passphrase, Bytes sealed, std::string source,
                                  std::function<bool()> stillBound, std::function<void(ImportResult)> completion) {
    // An empty function would throw when called, so a caller without a binding gets one that holds
    // throughout the import.
    if (!stillBound) stillBound = [] { return true; };
    worker_.post([this, alive = std::weak_ptr(alive_), passphrase = std::move(passphrase), sealed = std::move(sealed),
                  source = std::move(source), stillBound = std::move(stillBound),
                  completion = std::move(completion)]() mutable {
        std::optional<SignInBundle> bundle;
        std::exception_ptr error;
        // An exception must not leave the worker's task. It is kept as a pointer and given to the
        // completion on the main thread.
        try {
            bundle = SignInSeal::openBundle(sealed, passphrase);
        } catch (...) {
            error = std::current_exception();
        }
        MainQueue::post([this, alive, bundle = std::move(bundle), error, source = std::move(source),
                         stillBound = std::move(stillBound), completion = std::move(completion)]() mutable {
            if (alive.expired()) return;
            if (!bundle) return completion(std::unexpected(error));
            // This computer's channels only, one jar per store.
            std::vector<SignInBundle::Jar> kept;
            for (auto& jar : bundle->channels)
                if (channel(jar.id)) kept.push_back(std::move(jar));
            // Tells the import rules which jars share a store. An id with no channel stands for
            // itself.
            auto storeOf = [this](const std::string& id) {
                auto c = channel(id);
                return c ? c->storeChannelID() : id;
            };
            const double now = services_.clock->wall();
            // The time is taken once, so all jars are weighed against the same moment here. The
            // clock function passed to `run` below reads the time anew at each call.
            SignInBundle applying(bundle->exportedAt, bundle->fromHost, SignInImport::canonical(kept, storeOf, now));
            SignInImport::run(
                applying, [clock = services_.clock] { return clock->wall(); }, stillBound,
                 [this, alive](const std::string& id, auto reply) {
                     auto c = alive.expired() ? std::nullopt : channel(id);
                     if (!c) return reply(std::nullopt);
                     services_.jarRead.read(services_.sessions.identifier(*c), ChannelJarRead::timeLimit,
                                            [reply](std::optional<ChannelJarRead::Cookies> cookies) {
                                                if (!cookies) return reply(std::nullopt);
                                                std::vector<SignInFreshness::Stamp> stamps;
                                                for (const auto& k : *cookies)
                                                    stamps.push_back(SignInFreshness::Stamp::of(k.name, k.domain,
                                                                                                k.value, k.expires));
                                                reply(std::move(stamps));
                                            });
                 },
                 [this, alive](const SignInBundle::Jar& jar, std::function<void()> done) {
                     if (alive.expired()) return;
                     apply(jar, std::move(done));
                 },
                 [this, alive, source, completion = std::move(completion)](SignInImport::Outcome outcome) {
                     if (alive.expired()) return;
                     completion(finish(outcome, source));
                 });
        });
    });
}

// The steps run in a fixed order: release the pages, list the carried sites on the worker, forget
// them through WebKit, unpack the files on the worker, add the cookies. Each step starts the next,
// and `done` travels along to the last one. A jar without website data goes straight to the
// cookies.
void ChannelSignIns::apply(const SignInBundle::Jar& jar, std::function<void()> done) {
    auto c = channel(jar.id);
    if (!c) return done();
    const std::string identifier = services_.sessions.identifier(*c);
    // The identifier and cookies are copied because `jar` is only a reference and these steps run
    // after this call has returned.
    auto addCookies = [this, identifier, cookies = jar.cookies, done = std::move(done)]() mutable {
        services_.jarRead.add(identifier, cookies, std::move(done));
    };
    if (!jar.websiteData) return addCookies();
    // No live page of the store may write its website data back over what is
    // put in, and the store's network process lets go of what it holds of the
    // carried sites (a page closed just now may not have written it yet).
    services_.pages.releaseStore(c->storeChannelID());
    fs::path folder = services_.sessions.dataFolder(identifier);
    // One copy of the archive is shared by the two worker tasks and the hops between them, so the
    // bytes are not copied at each step.
    auto data = std::make_shared<const Bytes>(*jar.websiteData);
    auto restore = [this, alive = std::weak_ptr(alive_), folder, data, addCookies = std::move(addCookies)]() mutable {
        if (alive.expired()) return;
        worker_.post([this, alive, folder, data, addCookies = std::move(addCookies)]() mutable {
            SiteArchive::Restored restored = archive_.restore(*data, folder);
            Log::line("Orlen sign-ins: " + std::to_string(restored.sites) + " sites put into " + folder.filename().string());
            // Goes back to the main thread because `add` calls WebKit. The cookies follow the
            // files, so `done` means that both parts have been handled.
            MainQueue::post([alive, addCookies = std::move(addCookies)]() mutable {
                if (!alive.expired()) addCookies();
            });
        });
    };
    // The host names must be read out of the archive before anything is forgotten, since they
    // decide which sites `forgetSites` clears.
    worker_.post([this, alive = std::weak_ptr(alive_), identifier, data, restore = std::move(restore)]() mutable {
        auto hosts = SiteArchive::carriedHosts(*data);
        MainQueue::post([this, alive, identifier, hosts = std::move(hosts), restore = std::move(restore)]() mutable {
            if (alive.expired()) return;
            services_.jarRead.forgetSites(identifier, hosts, std::move(restore));
        });
    });
}

// Sorts the verdicts into applied and not applied. One `accountChanged` verdict turns the result
// into an error even if other channels were applied: with two applied and a third stopped that
// way, the two are still recorded under `source` and the caller gets the error.
ChannelSignIns::ImportResult ChannelSignIns::finish(const SignInImport::Outcome& outcome, const std::string& source) {
    std::vector<std::string> applied;
    bool accountChanged = false;
    for (const auto& [id, verdict] : outcome) {
        if (verdict == SignInImport::Verdict::applied) {
            applied.push_back(id);
            continue;
        }
        accountChanged = accountChanged || verdict == SignInImport::Verdict::accountChanged;
        Log::line("Orlen sign-ins: " + id + " not applied (" + std::string(SignInImport::rawValue(verdict)) + ")");
    }
    services_.provenance.recordApplied(applied, source);
    // Captures `presence` itself and not `this`; the weak pointer tells whether the object was
    // still there when the task came due.
    MainQueue::post([alive = std::weak_ptr(alive_), &presence = services_.presence] {
        if (!alive.expired()) presence.refresh();
    });
    if (accountChanged) return std::unexpected(std::make_exception_ptr(SyncError::accountChanged()));
    return static_cast<int>(applied.size());
}

}  // namespace orlen
