/*
 * Keeps channel pages alive between visits and loads likely next ones hidden, within a capacity
 * worked out from the warm level and the machine's conditions. Showing a page, going home, a
 * change of level or the end of playback schedules a warm pass, which measures the pages, plans
 * what to load and staggers the loads through timers. Pages that share a sign-in store are kept
 * from running side by side, and trimming drops what falls outside the recently used channels. The
 * clock, loading, timers and measurements are hooks, filled with the real ones where the caller
 * gives none.
 */
#include "Channels/ChannelViewPool.hpp"

#include <algorithm>
#include <stdexcept>
#include <cstdio>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/ChannelUsage.hpp"
#include "Channels/ChannelObjects.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Channels/ChannelsSettings.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/MachineConditions.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Log.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/Process.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

// Every window of the application reports its activation to the pool.
void windowActivated(GObject*, GParamSpec*, gpointer data) { static_cast<ChannelViewPool*>(data)->noteActivation(); }

// Runs again over the whole list each time it changes; the mark on a window keeps it from being
// connected twice. Each item is returned with a reference of its own, hence the unref.
void watchWindows(GListModel* list, ChannelViewPool* pool) {
    guint n = g_list_model_get_n_items(list);
    for (guint i = 0; i < n; ++i) {
        auto* w = static_cast<GObject*>(g_list_model_get_item(list, i));
        if (!g_object_get_data(w, "orlen-pool-watch")) {
            g_object_set_data(w, "orlen-pool-watch", pool);
            g_signal_connect(w, "notify::is-active", G_CALLBACK(windowActivated), pool);
        }
        g_object_unref(w);
    }
}

}  // namespace

bool ChannelViewPool::systemAppActive() {
    GListModel* windows = gtk_window_get_toplevels();
    guint n = g_list_model_get_n_items(windows);
    for (guint i = 0; i < n; ++i) {
        auto* w = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        bool active = gtk_window_is_active(w);
        g_object_unref(w);
        if (active) return true;
    }
    return false;
}

namespace {
ChannelViewPool::Setup withDefaults(Defaults& defaults, std::shared_ptr<Clock> clock) {
    ChannelViewPool::Setup setup;
    setup.clock = std::move(clock);
    setup.defaults = &defaults;
    return setup;
}
}  // namespace

ChannelViewPool::ChannelViewPool(ChannelPageServices& services, Defaults& defaults, std::shared_ptr<Clock> clock)
    : ChannelViewPool(services, withDefaults(defaults, std::move(clock))) {}

PageOnScreen& ChannelViewPool::onScreen() const { return services_.onScreen; }

// followed_ is not cleared when its state is destroyed, so the pointer may be used only while the
// connection to that state's signal lives.
ChannelState* ChannelViewPool::followed() const { return wentHome_.connected() ? followed_ : nullptr; }

// Hooks left empty get their real implementation here; a clock and a preference store have no
// fallback and must be given. The clock has to be in place before the last line, which starts the
// idle time from now.
ChannelViewPool::ChannelViewPool(ChannelPageServices& services, Setup setup)
    : services_(services), setup_(std::move(setup)) {
    if (!setup_.clock) throw std::invalid_argument("ChannelViewPool: no clock was given");
    if (!setup_.defaults) throw std::invalid_argument("ChannelViewPool: no preference store was given");
    if (!setup_.lookup)
        setup_.lookup = [defaults = setup_.defaults](const std::string& id) {
            return ChannelCatalog::channel(id, *defaults);
        };
    if (!setup_.conditions)
        setup_.conditions = [this] {
            // Made on the first reading, so a pool given its own conditions hook never creates the
            // machine reader.
            if (!machine_) machine_ = std::make_unique<MachineConditions>(services_.objects.presence, setup_.clock);
            return machine_->read();
        };
    if (!setup_.appActive) setup_.appActive = systemAppActive;
    if (!setup_.build)
        setup_.build = [this](const Channel& c, ChannelPageCoordinator& coordinator) {
            return ChannelWebView::build(c, coordinator, services_.objects.sessions, defaults());
        };
    if (!setup_.load)
        setup_.load = [this](WebKitWebView* web, const std::string& url) {
            ChannelWebView::load(web, url, services_.objects.startPageTimeout);
        };
    if (!setup_.release) setup_.release = ChannelWebView::releaseCaches;
    if (!setup_.after) setup_.after = MainQueue::after;
    if (!setup_.measure) setup_.measure = [] { return webPageMegabytes(Process::id()); };
    lastEngaged_ = now();
}

ChannelViewPool::~ChannelViewPool() {
    *alive_ = false;
    wentHome_.disconnect();
    for (auto& t : fires_) t.cancel();
    if (toplevelsHandler_) {
        GListModel* windows = gtk_window_get_toplevels();
        g_signal_handler_disconnect(windows, toplevelsHandler_);
        for (guint i = 0, n = g_list_model_get_n_items(windows); i < n; ++i) {
            auto* w = static_cast<GObject*>(g_list_model_get_item(windows, i));
            // Only windows marked by this pool are disconnected. Without this, a window that
            // outlives the pool would call it through a dangling pointer.
            if (g_object_get_data(w, "orlen-pool-watch") == this) {
                g_signal_handlers_disconnect_by_data(w, this);
                g_object_set_data(w, "orlen-pool-watch", nullptr);
            }
            g_object_unref(w);
        }
    }
}

void ChannelViewPool::evaluateInAll(const std::string& script) {
    // No callback is passed, so results and script errors are dropped.
    for (auto& [id, entry] : entries)
        webkit_web_view_evaluate_javascript(entry.web.get(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr);
}

std::optional<std::string> ChannelViewPool::storeOf(const std::string& id) const {
    if (auto c = setup_.lookup(id)) return c->storeChannelID();
    return std::nullopt;
}

std::vector<std::string> ChannelViewPool::plan(const std::vector<std::string>& wanted,
                                               const std::optional<std::string>& activeID,
                                               const std::vector<std::string>& present) const {
    // A channel the catalog no longer knows counts as its own store, so the plan can still compare
    // it with the others.
    return WarmPlan::plan(wanted, activeID, present,
                          [this](const std::string& id) { return storeOf(id).value_or(id); });
}

ChannelViewPool::Entry ChannelViewPool::makeEntry(const Channel& channel, ChannelState& state, bool warmed) {
    // The keeper's callbacks hold a weak reference to the alive flag, so a coordinator that
    // outlives the pool calls nothing.
    std::weak_ptr<bool> alive = alive_;
    ChannelPageCoordinator::Keeper keeper{[this, alive](double seconds) {
                                              if (alive.lock()) scheduleWarm(seconds);
                                          },
                                          [this, alive](bool playing) {
                                              if (alive.lock()) setWatching(playing);
                                          }};
    auto coordinator = std::make_shared<ChannelPageCoordinator>(state, services_, std::move(keeper));
    coordinator->channel = channel;
    Entry e;
    // The coordinator must exist, with its channel set, before the view is built, since the build
    // receives it. The entry then keeps both together.
    e.web = setup_.build(channel, *coordinator);
    e.coordinator = std::move(coordinator);
    e.loadedAt = now();
    e.warmedHidden = warmed;
    setup_.load(e.web.get(), channel.startURL);
    return e;
}

void ChannelViewPool::follow(ChannelState& state) {
    if (followed() == &state) return;
    wentHome_.disconnect();
    followed_ = &state;
    // The connection ends with the state's signal, and with it what followed() answers.
    wentHome_ = state.wentHome.connect([this] {
        // Cleared first, so that the page just left counts as hidden and gives back its caches in
        // the next line.
        activeID.reset();
        releaseHidden();
        scheduleWarm(2);
    });
}

ChannelViewPool::Entry& ChannelViewPool::entry(const Channel& channel, ChannelState& state) {
    follow(state);
    auto it = entries.find(channel.id);
    if (it != entries.end()) {
        // An old page is loaded again from its start address in the same view, which loses the
        // place it was at; a younger one is returned untouched.
        if (now() - it->second.loadedAt > reloadAfter) {
            setup_.load(it->second.web.get(), channel.startURL);
            it->second.loadedAt = now();
        }
        return it->second;
    }
    // Done before the new page is built, so two pages never use one sign-in store at the same
    // time.
    releaseJarSiblings(channel);
    return entries.insert_or_assign(channel.id, makeEntry(channel, state, false)).first->second;
}

void ChannelViewPool::noteShown(const Channel& channel) {
    // The id and the usage record come before the trim and the release, as both depend on which
    // channel is active and the trim also on recency.
    activeID = channel.id;
    ChannelUsage::record(channel.id, now(), defaults());
    if (auto it = entries.find(channel.id); it != entries.end()) it->second.warmedHidden = false;
    trim();
    releaseHidden();
    scheduleWarm(2);
}

void ChannelViewPool::releaseHidden() {
    // A page still loading is left alone, and so is the active one. With no active id, each page
    // counts as hidden.
    for (auto& [id, e] : entries)
        if (id != activeID && e.web && !webkit_web_view_is_loading(e.web.get())) setup_.release(e.web.get());
}

std::vector<std::string> ChannelViewPool::releaseStore(const std::string& storeChannelID) {
    std::vector<std::string> released;
    for (auto it = entries.begin(); it != entries.end();) {
        auto store = storeOf(it->first);
        // When the lookup fails, the entry's own id stands in for its store: an unknown "a" is
        // released for the store "a" and for no other.
        if (store ? *store == storeChannelID : it->first == storeChannelID) {
            Log::line("ORLEN_JAR releasing " + it->first + ": the " + storeChannelID + " sign-in is being replaced");
            released.push_back(it->first);
            if (activeID == it->first) activeID.reset();
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return released;
}

void ChannelViewPool::releaseJarSiblings(const Channel& channel) {
    const std::string& jar = channel.storeChannelID();
    for (auto it = entries.begin(); it != entries.end();) {
        // The channel's own entry is skipped. Unlike in releaseStore, an entry whose lookup fails
        // stays, as its store can't be compared.
        auto store = it->first != channel.id ? storeOf(it->first) : std::nullopt;
        if (store && *store == jar) {
            Log::line("ORLEN_JAR releasing " + it->first + ": it shares the " + jar + " sign-in with " + channel.id);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void ChannelViewPool::trim() {
    std::vector<std::string> keep;
    // The active page is kept whatever the capacity, so even at capacity 0 the page on screen is
    // not destroyed.
    if (activeID) keep.push_back(*activeID);
    for (auto& id : ChannelUsage::topByRecency(activeID, capacity(), now(),
                                               [this](const std::string& id) { return setup_.lookup(id).has_value(); },
                                               defaults()))
        keep.push_back(id);
    for (auto it = entries.begin(); it != entries.end();) {
        if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) {
            Log::line("ORLEN_WARM evicted " + it->first);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

void ChannelViewPool::scheduleWarm(double seconds) {
    std::weak_ptr<bool> alive = alive_;
    warmTask_ = setup_.after(seconds, [this, alive] {
        if (alive.lock()) warm();
    });
}

void ChannelViewPool::warm() {
    // Pages warmed by an earlier pass have loaded by now: they give back
    // their caches, and what a page holds is measured on them. A pool with no
    // page running keeps the last figure.
    releaseHidden();
    if (auto measured = setup_.measure()) perPage_ = measured;
    // Nothing is loaded while something plays; setWatching schedules a new pass when playback
    // ends.
    if (watching_) {
        Log::line("ORLEN_WARM skipped: watching");
        return;
    }
    WarmConditions world = conditions();
    int cap = WarmPlan::capacity(effectiveLevel(), world);
    if (cap == 0) {
        // A zero here comes from the level and the power or thermal state; otherwise the level
        // would allow pages and memory is what rules them out. The two are logged apart.
        if (WarmPlan::levelCapacity(effectiveLevel(), world) == 0) {
            Log::line("ORLEN_WARM skipped: capacity 0 (low power or thermal)");
        } else {
            char buf[160];
            std::snprintf(buf, sizeof buf, "ORLEN_WARM skipped: capacity 0 (memory: %.0f MB available, %.0f MB a page)",
                          world.availableMB.value_or(0), world.perPageMB.value_or(0));
            Log::line(buf);
        }
        return;
    }
    auto known = [this](const std::string& id) { return setup_.lookup(id).has_value(); };
    auto wanted = ChannelUsage::topByRecency(activeID, cap, now(), known, defaults());
    // A hidden page needs a state for its coordinator, so without a living one there is nothing to
    // load for.
    if (!followed()) return;
    std::vector<std::string> present;
    for (auto& [id, e] : entries) present.push_back(id);
    auto toLoad = plan(wanted, activeID, present);
    std::string held;
    for (const auto& id : wanted) {
        // What is wanted, not yet present and not in the plan was held back by a shared sign-in;
        // it is gathered just for the log.
        if (entries.count(id) || std::find(toLoad.begin(), toLoad.end(), id) != toLoad.end()) continue;
        held += (held.empty() ? "" : ",") + id;
    }
    if (!held.empty()) Log::line("ORLEN_WARM held (shares a sign-in already in use): " + held);
    // Timers that have run are dropped here, or the list would grow with each pass.
    std::erase_if(fires_, [](const MainQueue::Timer& t) { return !t.active(); });
    std::weak_ptr<bool> alive = alive_;
    // Loads are spread out so that pages do not all start together: the first has delay 0, the
    // second warmSpacing, the third twice that.
    for (std::size_t i = 0; i < toLoad.size(); ++i)
        fires_.push_back(setup_.after(double(i) * warmSpacing, [this, alive, id = toLoad[i]] {
            if (alive.lock()) fire(id);
        }));
    trim();
}

void ChannelViewPool::fire(const std::string& id) {
    // Time has passed since the plan was made, so its checks are repeated: the page may have been
    // opened, playback begun, the state destroyed or the channel removed.
    if (entries.count(id) || watching_) return;
    ChannelState* state = followed();
    if (!state) return;
    auto channel = setup_.lookup(id);
    if (!channel) return;
    std::set<std::string> inUse;
    // The active channel's store counts even when it has no entry in the pool. As in the plan, an
    // unknown id stands for its own store.
    if (activeID) inUse.insert(storeOf(*activeID).value_or(*activeID));
    for (auto& [key, e] : entries) inUse.insert(storeOf(key).value_or(key));
    if (inUse.count(channel->storeChannelID())) {
        Log::line("ORLEN_WARM held at fire time: " + id);
        return;
    }
    entries.insert_or_assign(id, makeEntry(*channel, *state, true));
    Log::line("ORLEN_WARM loading " + id + " hidden");
}

void ChannelViewPool::setWatching(bool watching) {
    bool was = watching_;
    watching_ = watching;
    if (watching) {
        // Playing counts as use, so the idle time starts again. Only a real change from playing to
        // not playing schedules a pass; a repeated false goes straight to reconsider.
        lastEngaged_ = now();
    } else if (was) {
        scheduleWarm(2);
    }
    reconsider();
}

WarmLevel ChannelViewPool::storedLevel() const {
    return WarmPlan::storedLevel(ChannelsSettings::warmLevel.stored(defaults()));
}

void ChannelViewPool::setStoredLevel(WarmLevel level) {
    ChannelsSettings::warmLevel.write(defaults(), WarmPlan::raw(level));
    // Pages beyond a lowered level go at once, while a raised level is filled by the pass that
    // follows.
    trim();
    scheduleWarm(0.5);
}

bool ChannelViewPool::adapts() const { return ChannelsSettings::warmAuto.read(defaults()); }

int ChannelViewPool::idleMinutes() const {
    return WarmPlan::idleMinutes(ChannelsSettings::warmAutoIdleMinutes.stored(defaults()));
}

WarmLevel ChannelViewPool::adaptedLevel() const {
    // The idle time is passed in seconds and the limit in minutes.
    return WarmPlan::adaptedLevel(setup_.appActive(), watching_, now() - lastEngaged_, idleMinutes());
}

WarmLevel ChannelViewPool::effectiveLevel() const { return adapts() ? adaptedLevel() : storedLevel(); }

WarmConditions ChannelViewPool::conditions() const {
    WarmConditions c = setup_.conditions();
    // The pool adds what only it knows. The page size stays empty until a first measurement
    // succeeds. With three entries, one of them active, two are off screen; with no active id, all
    // three are.
    c.perPageMB = perPage_;
    c.pagesOffScreen = static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                                      [this](const auto& e) { return e.first != activeID; }));
    return c;
}

int ChannelViewPool::capacity() const { return WarmPlan::capacity(effectiveLevel(), conditions()); }

void ChannelViewPool::reconsider() {
    WarmLevel level = effectiveLevel();
    // The minute timer and each activation come through here, so an unchanged level must cost
    // nothing. The first call finds no applied level and always goes on.
    if (lastApplied_ && *lastApplied_ == level) return;
    lastApplied_ = level;
    char buf[256];
    std::snprintf(buf, sizeof buf, "ORLEN_WARM adapt -> %s (adapts=%s front=%s watching=%s idle=%.0fs)",
                  WarmPlan::raw(level).c_str(), adapts() ? "yes" : "no", setup_.appActive() ? "yes" : "no",
                  watching_ ? "yes" : "no", now() - lastEngaged_);
    Log::line(buf);
    trim();
    scheduleWarm(0.5);
}

void ChannelViewPool::noteActivation() {
    // The signal behind this fires when a window loses focus as well as when it gains it, so the
    // idle time also counts from the moment a window is left.
    lastEngaged_ = now();
    reconsider();
}

void ChannelViewPool::beginAdapting() {
    std::weak_ptr<bool> alive = alive_;
    adaptTimer_ = MainQueue::every(60, [this, alive] {
        if (!alive.lock()) return false;
        reconsider();
        return true;
    });
    // A second call renews the timer but does not connect the list again. Without an initialized
    // GTK there are no windows to watch, and the timer alone drives the changes.
    if (toplevelsHandler_ || !gtk_is_initialized()) return;
    // Every window of the application, now and later, reports its activation.
    GListModel* toplevels = gtk_window_get_toplevels();
    watchWindows(toplevels, this);
    toplevelsHandler_ = g_signal_connect(toplevels, "items-changed",
                                         G_CALLBACK(+[](GListModel* list, guint, guint, guint, gpointer data) {
                                             watchWindows(list, static_cast<ChannelViewPool*>(data));
                                         }),
                                         this);
}

std::string ChannelViewPool::summary() const {
    std::vector<std::pair<std::string, bool>> list;
    for (const auto& [id, e] : entries) list.emplace_back(id, e.warmedHidden);
    return WarmPlan::summary(std::move(list));
}

namespace {

// A web engine content process of this user (the kernel keeps 15 characters
// of "WebKitWebProcess").
bool ownWebProcess(const ProcStatus& p) {
    return p.name.rfind("WebKitWebProces", 0) == 0 && p.uid == static_cast<long>(Process::userID());
}

}  // namespace

// Sums the web processes of this user, including those of other applications, unlike
// webPageMegabytes, which keeps to the descendants of one process. The result is in whole
// megabytes, rounded down: 2047 kB gives 1.
std::optional<long> ChannelViewPool::webContentMegabytes(const fs::path& proc) {
    auto processes = ProcStatus::all(proc);
    if (!processes) return std::nullopt;
    // Each process's proportional set: the pages share the engine's libraries,
    // so their resident sizes would count the shared memory once per page.
    long kilobytes = 0;
    for (const auto& p : *processes) {
        if (!ownWebProcess(p)) continue;
        if (auto pss = ProcStatus::proportionalKilobytes(p.pid, proc)) kilobytes += *pss;  // else ended while read
    }
    return kilobytes / 1024;
}

std::optional<double> ChannelViewPool::webPageMegabytes(int ancestor, const fs::path& proc) {
    auto processes = ProcStatus::all(proc);
    if (!processes) return std::nullopt;
    std::map<int, int> parents;
    for (const auto& p : *processes) parents[p.pid] = p.parent;
    // The web engine may start its processes through a sandbox launcher: the
    // page's process is then a grandchild or further down.
    auto descends = [&](int pid) {
        // Walks up the parents: with ancestor 100, a launcher 200 under it and a page 300 under
        // that, 300 leads to 200 and then to 100, which matches. The limit of 16 steps ends the
        // walk even if the parent table, gathered while processes come and go, holds a loop.
        for (int p = pid, hops = 0; p > 1 && hops < 16; ++hops) {
            if (p == ancestor) return true;
            auto it = parents.find(p);
            if (it == parents.end()) return false;
            p = it->second;
        }
        return false;
    };
    long kilobytes = 0;
    int counted = 0;
    for (const auto& p : *processes) {
        if (!ownWebProcess(p) || p.pid == ancestor || !descends(p.pid)) continue;
        auto pss = ProcStatus::proportionalKilobytes(p.pid, proc);
        if (!pss) continue;  // ended while it was read
        kilobytes += *pss;
        ++counted;
    }
    // None rather than zero, so that warm keeps its last figure and nothing is divided by zero.
    if (counted == 0) return std::nullopt;
    // The average for each process that could be read: 307200 kB and 102400 kB make 400 MB, so 200
    // MB a page.
    return double(kilobytes) / 1024.0 / counted;
}

}  // namespace orlen
