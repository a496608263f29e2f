/*
 * Watches one service type on Avahi's own thread and hands each new set of services to the main
 * loop. A new advertisement starts a resolver, whose answer is stored and published; a removal
 * erases the entry and publishes again. The Avahi objects and the found set belong to State, while
 * a shared flag stops sets still queued for the main loop once the owner is gone. The poll thread
 * starts last during setup and stops first during teardown, which keeps callbacks away from
 * half-built or half-freed state.
 */
#include "RoomDevices/AvahiServiceBrowse.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <map>
#include <set>
#include <tuple>

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {
namespace {

// Said once: a browse starts once.
void noteNoDaemon(int error) {
    Log::line(std::string("device hub: avahi-daemon cannot be reached (") + avahi_strerror(error) +
              "): no Apple TV is listed");
}

}  // namespace

struct AvahiServiceBrowse::State {
    // One advertisement as Avahi tells it apart.
    using Key = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string>;

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // The rest is used on the poll's thread only, under its lock.
    std::set<AvahiServiceResolver*> resolvers;
    // Interface and protocol are part of the key, so a service seen over both IPv4 and IPv6 has
    // two entries with the same name, and losing one leaves the other.
    std::map<Key, Found> found;
    std::function<void(std::vector<Found>)> changed;
    // A plain bool without a lock, so the owner has to be destroyed on the main loop, where the
    // flag is read.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // read on the main loop

    void publish() {
        std::vector<Found> all;
        for (const auto& [key, service] : found) all.push_back(service);
        // Captures copies and not `this`, because the closure may run after State has been
        // destroyed.
        MainQueue::post([alive = alive, changed = changed, all = std::move(all)] {
            if (*alive) changed(all);
        });
    }

    static void resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                         const char*, const AvahiAddress*, uint16_t, AvahiStringList* txt, AvahiLookupResultFlags,
                         void* context) {
        auto* self = static_cast<State*>(context);
        // A failed resolution stores nothing, but still reaches the clean-up at the end.
        if (event == AVAHI_RESOLVER_FOUND && name) {
            Found service{name, std::nullopt};
            if (AvahiStringList* entry = avahi_string_list_find(txt, "rpMd")) {
                char* key = nullptr;
                char* value = nullptr;
                // The value stays null when the TXT entry has no "=", and the model is then left
                // absent. Both strings are allocated by Avahi, hence avahi_free.
                if (avahi_string_list_get_pair(entry, &key, &value, nullptr) == 0 && value) service.model = value;
                avahi_free(key);
                avahi_free(value);
            }
            self->found[{interface, protocol, name, domain ? domain : ""}] = std::move(service);
            self->publish();
        }
        (void)type;
        // Taken out of the set before it is freed; otherwise the destructor would free it a second
        // time.
        self->resolvers.erase(resolver);
        avahi_service_resolver_free(resolver);
    }

    static void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* context) {
        auto* self = static_cast<State*>(context);
        // Events about the browse itself, such as the end of the first batch, carry no name.
        if (!name) return;
        if (event == AVAHI_BROWSER_REMOVE) {
            // A service removed before it was resolved has no entry, so there is no change to
            // publish.
            if (self->found.erase({interface, protocol, name, domain ? domain : ""}) > 0) self->publish();
            return;
        }
        if (event != AVAHI_BROWSER_NEW) return;
        if (AvahiServiceResolver* r = avahi_service_resolver_new(self->client, interface, protocol, name, type, domain,
                                                                 AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0),
                                                                 resolved, self))
            self->resolvers.insert(r);
    }

    static void clientChanged(AvahiClient*, AvahiClientState, void*) {}

    ~State() {
        // Stopping joins the poll thread, so no callback can run during the frees below. Resolvers
        // and browser go before the client, which would otherwise free them itself, and the poll
        // goes last because the client still uses it.
        if (poll) avahi_threaded_poll_stop(poll);
        for (auto* r : resolvers) avahi_service_resolver_free(r);
        if (browser) avahi_service_browser_free(browser);
        if (client) avahi_client_free(client);
        if (poll) avahi_threaded_poll_free(poll);
    }
};

AvahiServiceBrowse::AvahiServiceBrowse(std::string serviceType) : type_(std::move(serviceType)) {}

AvahiServiceBrowse::~AvahiServiceBrowse() {
    if (state_) *state_->alive = false;
}

void AvahiServiceBrowse::start(std::function<void(std::vector<Found>)> changed) {
    // State is set even when a later step fails, so a failed start is not tried again.
    if (state_) return;
    state_ = std::make_shared<State>();
    state_->changed = std::move(changed);
    state_->poll = avahi_threaded_poll_new();
    if (!state_->poll) return;
    int error = 0;
    // Without the AVAHI_CLIENT_NO_FAIL flag, creation fails when the daemon is not running, which
    // leads to the log line below.
    state_->client = avahi_client_new(avahi_threaded_poll_get(state_->poll), static_cast<AvahiClientFlags>(0),
                                      State::clientChanged, nullptr, &error);
    if (!state_->client) {
        noteNoDaemon(error);
        return;
    }
    state_->browser = avahi_service_browser_new(state_->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(),
                                                nullptr, static_cast<AvahiLookupFlags>(0), State::browsed,
                                                state_.get());
    if (!state_->browser) {
        Log::line(std::string("device hub: no browse for ") + type_ + ": " +
                  avahi_strerror(avahi_client_errno(state_->client)));
        return;
    }
    // Until this call no other thread runs callbacks, so the setup above needs no lock.
    avahi_threaded_poll_start(state_->poll);
}

}  // namespace orlen
