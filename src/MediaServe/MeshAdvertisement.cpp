/*
 * Publishes this library over Avahi and browses for others of the same service type. Each Avahi
 * client has a poll thread that runs its callbacks; an advertisement keeps one in a shared State,
 * and a browse either borrows that client or opens its own. A browse runs on a detached thread:
 * browsed starts a resolver for each new announcement, resolved stores the addresses, and
 * BrowseProgress tells the waiting thread when to stop. Avahi objects are touched under the poll's
 * lock, while separate mutexes guard what other threads read. Where both are held, the poll's lock
 * is taken first.
 */
#include "MediaServe/MeshAdvertisement.hpp"

#include <algorithm>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "I18n/Normalization.hpp"
#include "MediaServe/BrowseProgress.hpp"
#include "Platform/Log.hpp"
#include "Platform/NetworkInterfaces.hpp"

namespace orlen {

namespace {

constexpr const char* serviceType = "_mediamesh._tcp";

// Each session that fails to open comes through here, but only the first failure in the process is
// logged.
void noteNoDaemon(int error) {
    static std::once_flag once;
    std::call_once(once, [error] {
        Log::tagged("ORLEN_MESH: ", std::string("avahi-daemon cannot be reached (") + avahi_strerror(error) +
                                        "): the library is served without being advertised and no other library is found");
    });
}

// A threaded Avahi poll with its client; freed in the right order.
struct Session {
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;

    // After a failure the members hold whatever was made so far, and the destructor frees just
    // that.
    bool open(AvahiClientCallback callback, void* context) {
        poll = avahi_threaded_poll_new();
        if (!poll) return false;
        int error = 0;
        // Avahi may run the callback before this call returns, while the client member is still
        // null. Callbacks therefore use the client they are given, and their context must be ready
        // by now.
        client = avahi_client_new(avahi_threaded_poll_get(poll), static_cast<AvahiClientFlags>(0), callback, context, &error);
        if (!client) {
            noteNoDaemon(error);
            return false;
        }
        return avahi_threaded_poll_start(poll) == 0;
    }
    // Stopping the poll first ends its callbacks, so none can run on a client that is being freed.
    // The client goes before the poll it is attached to. This must not run on the poll's own
    // thread, which cannot wait for itself.
    ~Session() {
        if (poll) avahi_threaded_poll_stop(poll);
        if (client) avahi_client_free(client);
        if (poll) avahi_threaded_poll_free(poll);
    }
};

}  // namespace

// The group and the withdrawn flag belong to the poll's lock; the mutex guards name and
// established, which the getters read from other threads. Port and txt are set before the session
// opens and do not change afterwards.
struct MeshAdvertisement::State {
    Session session;
    AvahiEntryGroup* group = nullptr;
    bool withdrawn = false;  // under the poll's lock
    std::uint16_t port = 0;
    std::map<std::string, std::string> txt;
    mutable std::mutex lock;
    std::string name;
    bool established = false;

    // Runs on the poll's thread (or before it starts).
    void addService(AvahiClient* client) {
        // The client can outlive the advertisement during a browse. If the daemon then reports
        // running again, this keeps the service from being published a second time.
        if (withdrawn) return;
        if (!group) group = avahi_entry_group_new(client, groupChanged, this);
        if (!group) return;
        AvahiStringList* list = nullptr;
        for (const auto& [k, v] : txt) list = avahi_string_list_add_pair(list, k.c_str(), v.c_str());
        std::string current;
        {
            std::lock_guard held(lock);
            current = name;
        }
        // A collision here is with a service on this same host and is reported at once; one with
        // another host arrives later through groupChanged. Each turn tries the next name, for
        // example "Films", then "Films #2". Any other error ends the loop with nothing committed.
        while (true) {
            int rc = avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                          static_cast<AvahiPublishFlags>(0), current.c_str(),
                                                          serviceType, nullptr, nullptr, port, list);
            if (rc == AVAHI_ERR_COLLISION) {
                current = rename(current);
                avahi_entry_group_reset(group);
                continue;
            }
            if (rc >= 0) avahi_entry_group_commit(group);
            break;
        }
        // Avahi copies the strings, so the list can serve every retry and is freed once, after the
        // loop.
        avahi_string_list_free(list);
    }

    // Takes the mutex itself, so a caller must not hold it. The new name is stored, which makes
    // later registrations start from it and registeredName report it.
    std::string rename(const std::string& current) {
        char* alt = avahi_alternative_service_name(current.c_str());
        std::string next = alt ? alt : current + " 2";
        avahi_free(alt);
        std::lock_guard held(lock);
        name = next;
        return next;
    }

    static void groupChanged(AvahiEntryGroup* g, AvahiEntryGroupState state, void* context) {
        auto* self = static_cast<State*>(context);
        if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
            std::lock_guard held(self->lock);
            self->established = true;
        } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
            // The name is copied in a scope of its own so that the mutex is free again before
            // rename and addService take it.
            std::string current;
            {
                std::lock_guard held(self->lock);
                current = self->name;
                self->established = false;
            }
            self->rename(current);
            avahi_entry_group_reset(g);
            self->addService(avahi_entry_group_get_client(g));
        }
    }

    static void clientChanged(AvahiClient* client, AvahiClientState state, void* context) {
        auto* self = static_cast<State*>(context);
        if (state == AVAHI_CLIENT_S_RUNNING) {
            self->addService(client);
        } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
            // The host's own name is being registered or has collided, so records that point to it
            // are taken back. The group is kept, and addService fills it again when the client
            // reports running.
            if (self->group) avahi_entry_group_reset(self->group);
            std::lock_guard held(self->lock);
            self->established = false;
        }
    }
};

MeshAdvertisement::MeshAdvertisement(std::shared_ptr<State> state) : state_(std::move(state)) {}

MeshAdvertisement::~MeshAdvertisement() {
    // Withdrawn now; the client itself lives on while a browse through it runs.
    avahi_threaded_poll_lock(state_->session.poll);
    // Under the poll's lock no callback is running, so none can see the group half freed. The flag
    // stops addService from making another, and the null pointer stops clientChanged from
    // resetting a freed one.
    state_->withdrawn = true;
    if (state_->group) avahi_entry_group_free(state_->group);
    state_->group = nullptr;
    avahi_threaded_poll_unlock(state_->session.poll);
}

std::unique_ptr<MeshAdvertisement> MeshAdvertisement::publish(std::string name, std::uint16_t port,
                                                              const std::map<std::string, std::string>& txt) {
    auto state = std::make_shared<State>();
    state->name = std::move(name);
    state->port = port;
    state->txt = txt;
    // Name, port and txt are filled in before this, because the callback may already publish from
    // inside open. Success means only that the client runs; established tells whether the service
    // is registered.
    if (!state->session.open(State::clientChanged, state.get())) return nullptr;
    return std::unique_ptr<MeshAdvertisement>(new MeshAdvertisement(std::move(state)));
}

std::string MeshAdvertisement::registeredName() const {
    std::lock_guard held(state_->lock);
    return state_->name;
}

bool MeshAdvertisement::established() const {
    std::lock_guard held(state_->lock);
    return state_->established;
}

namespace {

// Avahi's name of this host, read on the client's poll.
std::optional<std::string> fqdnOf(const Session& session) {
    if (!session.poll || !session.client) return std::nullopt;
    avahi_threaded_poll_lock(session.poll);
    std::optional<std::string> name;
    // The text belongs to the client, so it is copied before the lock is released. A client that
    // is not running, or an empty name, gives no value.
    if (avahi_client_get_state(session.client) == AVAHI_CLIENT_S_RUNNING)
        if (const char* fqdn = avahi_client_get_host_name_fqdn(session.client); fqdn && *fqdn) name = fqdn;
    avahi_threaded_poll_unlock(session.poll);
    return name;
}

}  // namespace

std::optional<std::string> MeshAdvertisement::hostName() const { return fqdnOf(state_->session); }

std::optional<std::string> MeshAdvertisement::daemonHostName() {
    Session session;
    if (!session.open([](AvahiClient*, AvahiClientState, void*) {}, nullptr)) return std::nullopt;
    return fqdnOf(session);
}

namespace {

// The state of one browse. Its mutex guards the maps and the progress while callbacks run; the
// waiting thread holds only this mutex, so the poll's thread can go on.
struct Discovery {
    // The client browsed through: a session of the discovery's own, or the
    // advertisement's (whose own services then read as own).
    Session ownSession;
    std::shared_ptr<MeshAdvertisement::State> borrowed;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    std::mutex lock;
    // One entry is kept for each name, and v4 tells whether its address may still be replaced by
    // an IPv4 one.
    struct Candidate {
        MeshNode::Found found;
        bool v4 = false;
    };
    std::map<std::string, Candidate> byName;
    // Where each name is announced now (interface, protocol); a name whose
    // every announcement was withdrawn during the browse is not listed.
    std::map<std::string, std::set<std::pair<int, int>>> announced;
    std::set<std::string> ownNames;
    // Resolvers stay here after their answer and are freed together when the browse ends.
    std::map<AvahiServiceResolver*, BrowseProgress::Announcement> resolvers;
    BrowseProgress progress;
    std::condition_variable answered;  // signalled when progress completes

    // Under the lock: the resolver's first answer (a later one changes nothing).
    void answeredBy(AvahiServiceResolver* r) {
        if (auto it = resolvers.find(r); it != resolvers.end()) progress.answered(it->second);
        settled();
    }
    void settled() {
        if (progress.complete()) answered.notify_all();
    }

    static void resolved(AvahiServiceResolver* r, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                         uint16_t port, AvahiStringList* strings, AvahiLookupResultFlags flags, void* context) {
        auto* self = static_cast<Discovery*>(context);
        // A failed resolver counts as answered too, or one unreachable peer would hold the browse
        // until its window ends.
        if (event != AVAHI_RESOLVER_FOUND || !address || !name) {
            std::lock_guard held(self->lock);
            self->answeredBy(r);
            return;
        }
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        std::string host = text;
        bool v4 = address->proto == AVAHI_PROTO_INET;
        if (!v4) {
            const auto* b = address->data.ipv6.address;
            // This tests for fe80::/10: the second byte may be 0x80 to 0xbf. The "%" before the
            // zone is itself escaped for use in a URL, so fe80::1 on eth0 becomes
            // "[fe80::1%25eth0]".
            if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) {
                // A link-local address is reachable only with its zone.
                std::string zone = NetworkInterfaces::nameOf(interface);
                if (!zone.empty()) host += "%25" + zone;
            }
            host = "[" + host + "]";
        }
        std::map<std::string, std::string> txt;
        for (AvahiStringList* s = strings; s; s = avahi_string_list_get_next(s)) {
            char* key = nullptr;
            char* value = nullptr;
            // A key without "=" has no value and is stored with an empty one. Both strings are
            // allocated for each entry and freed below.
            if (avahi_string_list_get_pair(s, &key, &value, nullptr) == 0 && key) txt[key] = value ? value : "";
            avahi_free(key);
            avahi_free(value);
        }
        std::lock_guard held(self->lock);
        auto it = self->byName.find(name);
        bool own = (flags & AVAHI_LOOKUP_RESULT_OUR_OWN) != 0;
        // The first address stays unless it is IPv6 and an IPv4 one follows. The own mark survives
        // that exchange, whichever answer carried it.
        if (it == self->byName.end() || (v4 && !it->second.v4)) {
            bool wasOwn = it != self->byName.end() && it->second.found.own;
            self->byName[name] = Candidate{MeshNode::Found{name, host, port, own || wasOwn, std::move(txt)}, v4};
        } else if (own) {
            it->second.found.own = true;
        }
        self->answeredBy(r);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags flags,
                        void* context) {
        auto* self = static_cast<Discovery*>(context);
        if (event == AVAHI_BROWSER_ALL_FOR_NOW || event == AVAHI_BROWSER_FAILURE) {
            // A failed browse brings nothing more either.
            std::lock_guard held(self->lock);
            self->progress.allForNow();
            self->settled();
            return;
        }
        if (!name) return;
        BrowseProgress::Announcement announcement{name, interface, protocol};
        if (event == AVAHI_BROWSER_REMOVE) {
            std::lock_guard held(self->lock);
            // Only this interface and protocol are dropped; the name stays listed while another
            // remains. An answer that still arrives for it finds nothing pending.
            self->announced[name].erase({interface, protocol});
            self->progress.withdrawn(announcement);
            self->settled();
            return;
        }
        if (event != AVAHI_BROWSER_NEW) return;
        {
            std::lock_guard held(self->lock);
            self->announced[name].insert({interface, protocol});
            if (flags & AVAHI_LOOKUP_RESULT_OUR_OWN) self->ownNames.insert(name);
        }
        // The address is asked for in the protocol of the announcement, so a name seen over IPv4
        // and IPv6 gets two resolvers. The mutex is not held during this call to the daemon.
        AvahiServiceResolver* r =
            avahi_service_resolver_new(self->client, interface, protocol, name, type, domain, protocol,
                                       static_cast<AvahiLookupFlags>(0), resolved, self);
        // Without a resolver no answer will come, so the announcement is not made pending and
        // cannot delay the end.
        if (r) {
            std::lock_guard held(self->lock);
            self->resolvers.emplace(r, announcement);
            self->progress.announced(announcement);
        }
    }

    static void clientChanged(AvahiClient*, AvahiClientState, void*) {}
};

// Returns at once; done is called later on the new thread, not on the caller's.
void runDiscovery(std::unique_ptr<Discovery> discovery, double timeout,
                  std::function<void(std::vector<MeshNode::Found>)> done) {
    std::thread([discovery = std::move(discovery), timeout, done = std::move(done)]() mutable {
        AvahiServiceBrowser* browser = nullptr;
        bool running = discovery->poll && discovery->client;
        if (running) {
            avahi_threaded_poll_lock(discovery->poll);
            browser = avahi_service_browser_new(discovery->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType,
                                                nullptr, static_cast<AvahiLookupFlags>(0), Discovery::browsed,
                                                discovery.get());
            avahi_threaded_poll_unlock(discovery->poll);
        }
        // Until the browse has its answers, within the browse window.
        {
            std::unique_lock held(discovery->lock);
            // Without a session or a browser the condition stays false, so the whole window passes
            // before the list is handed over. A negative time-out counts as zero.
            discovery->answered.wait_for(held, std::chrono::duration<double>(std::max(0.0, timeout)),
                                         [&] { return running && browser && discovery->progress.complete(); });
        }
        std::vector<MeshNode::Found> found;
        if (running) {
            // The poll's lock keeps callbacks out, so the maps can be read without the mutex.
            // Resolvers and browser must be freed before the discovery, since a borrowed client
            // lives on and would call into freed memory.
            avahi_threaded_poll_lock(discovery->poll);
            for (auto& [r, announcement] : discovery->resolvers) avahi_service_resolver_free(r);
            discovery->resolvers.clear();
            if (browser) avahi_service_browser_free(browser);
            for (auto& [name, c] : discovery->byName) {
                if (discovery->announced[name].empty()) continue;
                c.found.own = c.found.own || discovery->ownNames.contains(name);
                found.push_back(c.found);
            }
            avahi_threaded_poll_unlock(discovery->poll);
        }
        // This may stop and free a poll, so it comes after the unlock. If the advertisement is
        // already gone, its shared state can end here as well.
        discovery.reset();
        // Names are compared in composed form, so "é" sorts alike whether it is one code point or
        // a letter with an accent. Equal names keep the map's order.
        std::stable_sort(found.begin(), found.end(), [](const MeshNode::Found& a, const MeshNode::Found& b) {
            return unicode::nfc(a.name) < unicode::nfc(b.name);
        });
        done(std::move(found));
    }).detach();
}

}  // namespace

void MeshAdvertisement::discoverResolved(double timeout, std::function<void(std::vector<MeshNode::Found>)> done) {
    auto discovery = std::make_unique<Discovery>();
    // If the session cannot open, poll and client stay null and runDiscovery ends with an empty
    // list.
    if (discovery->ownSession.open(Discovery::clientChanged, nullptr)) {
        discovery->poll = discovery->ownSession.poll;
        discovery->client = discovery->ownSession.client;
    }
    runDiscovery(std::move(discovery), timeout, std::move(done));
}

void MeshAdvertisement::discover(double timeout, std::function<void(std::vector<MeshNode::Found>)> done) const {
    auto discovery = std::make_unique<Discovery>();
    // Sharing the state keeps the client alive until the browse ends, even if the advertisement is
    // destroyed first. The discovery's own session stays empty and frees nothing.
    discovery->borrowed = state_;
    discovery->poll = state_->session.poll;
    discovery->client = state_->session.client;
    runDiscovery(std::move(discovery), timeout, std::move(done));
}

}  // namespace orlen
