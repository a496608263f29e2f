/*
 * Reads the attached screens, settles changes and carries out what BigScreenArrival decides.
 * Monitor signals and the poll both lead to scheduleEvaluate, whose timer runs evaluate; that
 * compares a fresh roster with previous_ and shows a card, moves Orlen, or takes the card back. A
 * card's answer comes back as a callback and ends in moveOrlen, closeCards or decline. Roster
 * readings also refresh entries_ and connectorOf_, which the poll, the cards and un-mirroring use
 * later. Timer callbacks hold a weak pointer to alive_ and return when it has expired.
 */
#include "Television/BigScreenOffer.hpp"

#include <algorithm>
#include <set>

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "ChannelKeys/TelevisionScreenChoice.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/DrmConnectors.hpp"
#include "Platform/Log.hpp"
#include "Television/TelevisionSettings.hpp"

namespace orlen {

namespace {

using Screen = BigScreenArrival::Screen;

// The poll compares two of these lists as vectors, so a change of order counts as a change too.
std::vector<std::string> offerKeys(const std::vector<Screen>& screens) {
    std::vector<std::string> out;
    for (const auto& s : screens) out.push_back(s.offerKey());
    return out;
}

// The monitor list's news and, on X11, the root window's configure news,
// which comes with every change of RandR's monitors (also those the toolkit
// does not list). Disconnected when the returned function runs.
std::function<void()> watchScreens(std::function<void()> changed) {
    // Without a display there is nothing to watch, but the caller still gets a function it can
    // call.
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return [] {};
    // On the heap because both C signal handlers carry its bare address as their data; the stop
    // function below owns it and deletes it.
    auto* fn = new std::function<void()>(std::move(changed));
    GListModel* list = gdk_display_get_monitors(display);
    const gulong listHandler = g_signal_connect(
        list, "items-changed",
        G_CALLBACK(+[](GListModel*, guint, guint, guint, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
        fn);
    // GObject handler ids are never 0, so 0 means that no X11 handler was connected.
    gulong xHandler = 0;
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* d = gdk_x11_display_get_xdisplay(display);
        XWindowAttributes root{};
        // XSelectInput replaces this client's whole mask on the root window. The present mask is
        // read first and kept, or events the toolkit already asked for would stop coming.
        if (XGetWindowAttributes(d, DefaultRootWindow(d), &root))
            XSelectInput(d, DefaultRootWindow(d), root.your_event_mask | StructureNotifyMask);
        xHandler = g_signal_connect(display, "xevent", G_CALLBACK(+[](GdkX11Display*, gpointer event, gpointer data) {
                                        auto* e = static_cast<XEvent*>(event);
                                        if (e->type == ConfigureNotify &&
                                            e->xconfigure.window == DefaultRootWindow(e->xconfigure.display))
                                            (*static_cast<std::function<void()>*>(data))();
                                        // FALSE lets GDK go on handling the event; TRUE would
                                        // swallow it.
                                        return FALSE;
                                    }),
                                    fn);
    }
    // Both references keep the list and the display alive until the stop function has disconnected
    // from them.
    g_object_ref(list);
    g_object_ref(display);
    return [fn, list, listHandler, display, xHandler] {
        // Disconnecting comes before the delete, since a handler still connected would call
        // through a freed pointer.
        g_signal_handler_disconnect(list, listHandler);
        if (xHandler) g_signal_handler_disconnect(display, xHandler);
        g_object_unref(list);
        g_object_unref(display);
        delete fn;
    };
}

}  // namespace

BigScreenOffer::BigScreenOffer(Defaults& defaults, BigScreenHost& host, BigScreenCards& cards, NotificationCenter& center,
                               std::shared_ptr<Timeline> time, Options options)
    : defaults_(defaults), host_(host), cards_(cards), time_(std::move(time)), o_(std::move(options)), center_(center) {
    // The default reader captures a copy of the DRM root, so it does not depend on this object.
    if (!o_.screens) o_.screens = [root = o_.drmRoot] { return DisplayRoster(root).read(); };
}

BigScreenOffer::~BigScreenOffer() {
    *alive_ = false;
    // Timers and signals are stopped before the cards close, so neither can start a new evaluation
    // or card during teardown.
    for (auto* t : {&settle_, &poll_, &dismiss_, &launchRetry_, &waitRetry_, &probeTimer_}) t->cancel();
    if (stopWatch_) stopWatch_();
    cards_.close();
}

void BigScreenOffer::line(const std::string& text) const {
    if (o_.log) o_.log("ORLEN_BIGSCREEN: " + text);
    else Log::line("ORLEN_BIGSCREEN: " + text);
}

// Asks for the monitors anew, unlike the poll, which passes the stored entries to rosterFrom.
std::vector<Screen> BigScreenOffer::roster(bool named) {
    return rosterFrom(o_.screens(), named);
}

// Merges monitors and kernel connectors into one list, monitors first. It also replaces entries_
// and connectorOf_, so a call made just to look still changes what later steps use. The entries
// come by value, which lets the poll pass entries_ itself.
std::vector<Screen> BigScreenOffer::rosterFrom(std::vector<DisplayRoster::Entry> entries, bool named) {
    entries_ = std::move(entries);
    std::vector<std::string> problems;
    const auto connectors = DrmConnectors::read(o_.drmRoot, &problems);
    for (const auto& p : problems)
        if (!reported_.contains(p)) {
            // Connectors are read again every few seconds by the poll, so each distinct problem is
            // logged once in the life of this object.
            reported_.insert(p);
            line("connector skipped: " + p);
        }

    std::vector<Screen> list;
    std::map<std::string, std::string> connectorOf;
    std::set<std::string> keys, kernelNames;
    for (const auto& e : entries_) {
        // A screen whose EDID names nothing carries its connector's name in
        // the roster; the card titles it as a nameless screen.
        const bool nameless = e.name.empty() || e.name == e.connector;
        list.push_back({e.key, nameless ? std::nullopt : std::optional<std::string>(e.name), e.builtin, e.mirrored,
                        false, e.computer, e.television});
        connectorOf[e.key] = e.connector;
        keys.insert(e.key);
        // Monitor names are turned into the kernel's connector names here, so that they can be
        // compared with c.connector below.
        kernelNames.insert(DisplayRoster::kernelConnector(e.connector));
    }
    // The connected connectors with no monitor of their own.
    std::vector<std::string> wiredNames;
    for (const auto& c : connectors) {
        if (!c.connected()) continue;
        // A connector whose EDID gives no key cannot be told apart from others later, so it is
        // left out.
        const auto key = BigScreenArrival::edidKey(c.edid);
        if (!key) continue;
        const auto name = DisplayRoster::edidName(c.edid);
        // Collected before the skip below, so names of connectors that already have a monitor
        // count too. The naming step needs them to title a nameless monitor.
        if (name) wiredNames.push_back(*name);
        // Matching by key or by connector keeps a screen from being listed twice, even when its
        // monitor entry has a different key than its EDID gives.
        if (keys.contains(*key) || kernelNames.contains(c.connector)) continue;
        keys.insert(*key);
        connectorOf[*key] = c.connector;
        const bool television = TelevisionScreenChoice::saysTelevision(c.edid, name.value_or(""), c.connector);
        // Not driven by the kernel means app-only, with its EDID name. Driven but without a
        // monitor means mirrored, and it starts nameless; the step below may name it.
        if (!c.inUse()) list.push_back({*key, name, false, false, true, false, television});
        else list.push_back({*key, std::nullopt, false, true, false, false, television});
    }
    connectorOf_ = std::move(connectorOf);

    if (named) {
        // A name is filled in only when there is no choice to make: one nameless external screen
        // and one unused wired name. With wired names "Panel" and "TV A" and "Panel" taken, the
        // nameless screen becomes "TV A". With two nameless screens, or two free names, nothing is
        // guessed.
        std::vector<Screen*> nameless;
        std::set<std::string> taken;
        for (auto& s : list) {
            if (!s.builtin && !s.name) nameless.push_back(&s);
            if (s.name) taken.insert(*s.name);
        }
        if (nameless.size() == 1) {
            std::vector<std::string> free;
            for (const auto& n : wiredNames)
                if (!taken.contains(n)) free.push_back(n);
            if (free.size() == 1) {
                nameless.front()->name = free.front();
                nameless.front()->builtin = false;
                nameless.front()->appOnly = false;
            }
        }
    }
    return list;
}

// For the log and the probe report. A nameless app-only screen with key K reads "unnamed[K]
// app-only".
std::string BigScreenOffer::describe(const std::vector<Screen>& screens) {
    std::string out;
    for (const auto& s : screens) {
        if (!out.empty()) out += ", ";
        out += s.name.value_or("unnamed") + "[" + s.key + "]";
        if (s.builtin) out += " built-in";
        if (s.mirrored) out += " mirrored";
        if (s.appOnly) out += " app-only";
    }
    return out;
}

void BigScreenOffer::start() {
    if (observing_) return;
    observing_ = true;
    // The baseline is read before any watching starts, so screens attached already do not look
    // like arrivals to evaluate; launchCheck deals with them instead.
    previous_ = roster(true);
    stopWatch_ = watchScreens([this] { scheduleEvaluate(); });
    televisionToken_ = center_.observe(
        televisionChanged, [this, alive = std::weak_ptr<bool>(alive_)](const Notification&) {
            if (alive.lock()) onTelevisionChanged();
        },
        NotificationCenter::Delivery::MainLoop);
    schedulePoll();
    line("watching; attached at launch: " + describe(previous_));
    // 60 retries at 0.5 s give the main window about 30 s to appear.
    launchCheck(60);
}

void BigScreenOffer::schedulePoll() {
    // A one-shot timer that sets itself again after each tick, so ticks cannot pile up when a
    // reading is slow.
    poll_ = time_->afterAbout(pollSeconds, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        poll();
        schedulePoll();
    });
}

void BigScreenOffer::poll() {
    // The monitors of the last reading with the connectors read now: a
    // television that changes only in the kernel's view is seen here.
    // A settle already under way will read this change too: restarting it
    // would only put the evaluation off (by up to the settle time).
    if (settle_.active()) return;
    if (offerKeys(rosterFrom(entries_, false)) != offerKeys(previous_)) scheduleEvaluate();
}

void BigScreenOffer::scheduleEvaluate() {
    // Each new change restarts the wait. Changes at 0, 0.5 and 1.0 s lead to one evaluation at 2.2
    // s, once the monitor list has come to rest.
    settle_.cancel();
    settle_ = time_->after(settleSeconds, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) evaluate();
    });
}

// An unset setting gives an empty list, and items that are not strings are skipped.
std::vector<std::string> BigScreenOffer::stringList(const Setting<SettingList>& setting) const {
    std::vector<std::string> out;
    const auto v = setting.stored(defaults_);
    if (!v) return out;
    for (const auto& item : *v)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

std::map<std::string, std::string> BigScreenOffer::savedNames() const {
    std::map<std::string, std::string> out;
    const auto v = TelevisionSettings::bigScreenSavedNames.stored(defaults_);
    if (!v) return out;
    for (const auto& [k, name] : v->items()) {
        // Stricter than stringList: one value that is not a string discards the whole map, and
        // savedTelevisions then falls back to its general title.
        if (!name.is_string()) return {};
        out[k] = name.get<std::string>();
    }
    return out;
}

std::set<std::string> BigScreenOffer::declinedNow() const {
    const auto list = stringList(ChannelKeysSettings::bigScreenDeclined);
    return {list.begin(), list.end()};
}

// An unset or unknown value counts as offer, so Orlen does not move by itself without a readable
// choice.
BigScreenArrival::Choice BigScreenOffer::choice() const {
    return BigScreenArrival::choiceFrom(ChannelKeysSettings::bigScreenOnArrival.read(defaults_))
        .value_or(BigScreenArrival::Choice::offer);
}

// Gathers settings and memory into a context and lets BigScreenArrival decide without side effects
// here; the switch below then acts. Decisions compare with previous_, so it is replaced after
// decide has run.
void BigScreenOffer::evaluate() {
    ++evaluations_;
    const double now = time_->wall();
    const auto current = roster(true);
    BigScreenArrival::Context c;
    c.televisionOn = host_.televisionActive();
    c.choice = choice();
    c.declined = declinedNow();
    for (auto& k : stringList(ChannelKeysSettings::bigScreenAlways)) c.always.insert(k);
    c.leftBecauseGone = leftBecauseGone_;
    c.offeredAt = offeredAt_;
    c.openOffer = openKey_;
    const auto action = BigScreenArrival::decide(previous_, current, c, now);
    line("screens now: " + describe(current) + "; action: " + BigScreenArrival::describe(action));
    // Also true for an empty roster, as when the last screen drops out for a moment.
    if (std::none_of(current.begin(), current.end(), [](const Screen& s) { return !s.builtin; }))
        host_.restoreLidSetting();
    // Set before the notification is posted, so that an observer asking availableName gets the new
    // screens.
    previous_ = current;
    center_.post(changed);
    using K = BigScreenArrival::Action::Kind;
    switch (action.kind) {
    case K::offer:
        // Recorded under the offer key, whereas saved and declined screens go by the plain key.
        // The time is on the wall clock, the same one decide is given.
        offeredAt_[action.screen.offerKey()] = now;
        showCards(action.screen);
        break;
    case K::move:
        offeredAt_[action.screen.offerKey()] = now;
        moveOrlen(action.screen, "arrival setting is move automatically");
        break;
    case K::resume:
        // Cleared before the move, so one disappearance leads to one return at most.
        leftBecauseGone_.reset();
        moveOrlen(action.screen, "the television blinked and came back");
        break;
    case K::withdraw: closeCards("its screen went away"); break;
    case K::none: break;
    }
}

void BigScreenOffer::launchCheck(int tries) {
    if (o_.testInstance) return;
    // A move or a card needs the window, so the check waits for it and gives up without a log line
    // when the tries run out.
    if (!host_.hasMainWindow()) {
        if (tries < 1) return;
        launchRetry_ = time_->after(0.5, [this, tries, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) launchCheck(tries - 1);
        });
        return;
    }
    const auto screens = roster(true);
    const auto declined = declinedNow();
    std::set<std::string> always;
    for (auto& k : stringList(ChannelKeysSettings::bigScreenAlways)) always.insert(k);
    const auto action = BigScreenArrival::atLaunch(screens, ChannelKeysSettings::tvDisplayName.stored(defaults_),
                                                   ChannelKeysSettings::tvOnAtQuit.read(defaults_), choice(),
                                                   declined, always);
    line("launch: " + describe(screens) + "; action: " + BigScreenArrival::describe(action));
    if (action.kind == BigScreenArrival::LaunchAction::Kind::move) {
        moveOrlen(action.screen, "it was on this screen when Orlen last quit");
    } else if (action.kind == BigScreenArrival::LaunchAction::Kind::offer) {
        // Noted as in evaluate, so a later evaluation knows this screen was offered at launch.
        offeredAt_[action.screen.offerKey()] = time_->wall();
        showCards(action.screen);
    }
}

// Answers from the last evaluated roster without a new reading. Mirrored screens count; built-in,
// computer and app-only ones do not.
std::optional<std::string> BigScreenOffer::availableName() const {
    for (const auto& s : previous_)
        if (!s.builtin && !s.computer && !s.appOnly) return BigScreenArrival::displayName(s);
    return std::nullopt;
}

std::vector<BigScreenOffer::Saved> BigScreenOffer::savedTelevisions() const {
    const auto names = savedNames();
    // A set, so a key stored twice is listed once and the result is in key order.
    std::set<std::string> keys;
    for (auto& k : stringList(ChannelKeysSettings::bigScreenAlways)) keys.insert(k);
    std::vector<Saved> out;
    for (const auto& k : keys) {
        const auto n = names.find(k);
        out.push_back({k, n == names.end() ? std::string("A television") : n->second});
    }
    return out;
}

// Puts the key on the always list once, renews its name and takes it off the declined list, so an
// earlier refusal does not outlive a successful move.
void BigScreenOffer::save(const Screen& screen) {
    if (screen.appOnly) return;
    const auto name = BigScreenArrival::displayName(screen);
    auto always = stringList(ChannelKeysSettings::bigScreenAlways);
    if (std::find(always.begin(), always.end(), screen.key) == always.end()) always.push_back(screen.key);
    auto names = savedNames();
    names[screen.key] = name;
    auto declined = stringList(ChannelKeysSettings::bigScreenDeclined);
    std::erase(declined, screen.key);
    ChannelKeysSettings::bigScreenAlways.write(defaults_, always);
    TelevisionSettings::bigScreenSavedNames.write(defaults_, names);
    ChannelKeysSettings::bigScreenDeclined.write(defaults_, declined);
    line("saved " + name + ": Orlen will go there whenever it is plugged in");
}

// Harmless for an unknown key. The declined list is left as it is.
void BigScreenOffer::forget(const std::string& key) {
    auto always = stringList(ChannelKeysSettings::bigScreenAlways);
    std::erase(always, key);
    auto names = savedNames();
    names.erase(key);
    ChannelKeysSettings::bigScreenAlways.write(defaults_, always);
    TelevisionSettings::bigScreenSavedNames.write(defaults_, names);
    line("forgot the television " + key);
}

// Stores the key once, then closes the card; the refusal lasts across launches because it is kept
// in the settings.
void BigScreenOffer::decline(const Screen& screen) {
    auto declined = stringList(ChannelKeysSettings::bigScreenDeclined);
    if (std::find(declined.begin(), declined.end(), screen.key) == declined.end()) declined.push_back(screen.key);
    ChannelKeysSettings::bigScreenDeclined.write(defaults_, declined);
    closeCards("Not This Screen for " + BigScreenArrival::displayName(screen));
}

// Shared by the card, the automatic move, the launch check and the probe. The card is closed first
// on every path, including those that end without a move.
void BigScreenOffer::moveOrlen(const Screen& screen, const std::string& why) {
    closeCards("moving");
    const auto name = BigScreenArrival::displayName(screen);
    // Orlen cannot go onto a screen the desktop is not using, so the display settings are opened
    // instead and nothing is moved or saved.
    if (screen.appOnly) {
        line(name + " is app-only; opening the display settings");
        if (!host_.openDisplaySettings()) line("no display settings to open");
        return;
    }
    line("moving Orlen to " + name + " (" + why + ")");
    if (screen.mirrored) {
        // Taken from the latest reading; an empty string when that reading did not list the
        // screen.
        const auto connector = connectorOf_.contains(screen.key) ? connectorOf_.at(screen.key) : std::string();
        const auto ended = o_.unmirror ? o_.unmirror(screen, connector) : std::nullopt;
        // Three outcomes: no value means there is no way to ask, false means refused, true means
        // ended. Only the last goes on to the window.
        if (!ended) {
            line("mirroring cannot be ended here; nothing moved");
            return;
        }
        line(std::string("mirroring ended: ") + (*ended ? "true" : "false"));
        if (!*ended) {
            line("could not end mirroring; nothing moved");
            return;
        }
    }
    host_.ensureWindow();
    // The desktop may need time to give the screen its own monitor: 20 retries at 0.3 s, about 6
    // s. A screen that was not mirrored normally passes on the first try.
    waitForOwnScreen(screen, 20);
}

// Takes the screen by value because the retries outlive the caller's copy.
void BigScreenOffer::waitForOwnScreen(Screen screen, int tries) {
    // A screen of its own: a monitor with this key that shows no copy.
    const auto entries = o_.screens();
    entries_ = entries;
    const DisplayRoster::Entry* own = nullptr;
    for (const auto& e : entries)
        if (e.key == screen.key && !e.mirrored) own = &e;
    if (own) {
        // Written before enterTelevision, which takes no argument and goes by the stored display
        // name. It is the monitor's own roster name, not the title shown on the card.
        ChannelKeysSettings::tvDisplayName.write(defaults_, own->name);
        if (const auto on = host_.enterTelevision()) {
            line("on " + *on);
            // Saved only now: a move that never happened must not take the
            // television over at every later plug-in.
            save(screen);
        } else {
            line("television mode refused; see ORLEN_TV");
        }
        return;
    }
    if (tries < 1) {
        line("the screen never became its own after un-mirroring; nothing moved");
        return;
    }
    waitRetry_ = time_->after(0.3, [this, screen, tries, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) waitForOwnScreen(screen, tries - 1);
    });
}

// Tracks which screen television mode is on, so that when the mode ends it can tell a lost screen
// from a deliberate exit.
void BigScreenOffer::onTelevisionChanged() {
    if (host_.televisionActive()) {
        const auto name = host_.televisionName();
        const auto screens = roster(true);
        // The screen with the host's name is preferred. If none matches, the first external screen
        // stands in, so that a disappearance can still be noticed.
        const Screen* pick = nullptr;
        for (const auto& s : screens)
            if (!s.builtin && s.name == name) {
                pick = &s;
                break;
            }
        if (!pick)
            for (const auto& s : screens)
                if (!s.builtin) {
                    pick = &s;
                    break;
                }
        televisionKey_ = pick ? std::optional<std::string>(pick->key) : std::nullopt;
        // Television mode is on again, so there is no longer a return to wait for, and an open
        // card has nothing left to ask.
        leftBecauseGone_.reset();
        closeCards("television mode is on");
    } else if (televisionKey_) {
        // Only keys are compared, so the naming step is not needed. A screen that is still listed,
        // even as a copy, means the mode was left on purpose and no return is prepared.
        const auto screens = roster(false);
        if (std::none_of(screens.begin(), screens.end(), [&](const Screen& s) { return s.key == *televisionKey_; })) {
            leftBecauseGone_ = BigScreenArrival::Left{*televisionKey_, time_->wall()};
            line("television mode left because its screen went away; watching 120 s for it to return");
        }
        // Forgotten in both cases, so a second notification with the mode off does not record
        // another loss.
        televisionKey_.reset();
    }
    center_.post(changed);
}

void BigScreenOffer::showCards(const Screen& screen) {
    closeCards("replaced");
    // Set after closeCards, which clears it. evaluate hands it to decide as the open offer.
    openKey_ = screen.key;
    const DisplayRoster::Entry* own = nullptr;
    // A mirrored or app-only screen has no surface of its own, so own stays null. The pointer
    // leads into entries_, which the next reading replaces, so it holds for the show call only.
    for (const auto& e : entries_)
        if (e.key == screen.key && !e.mirrored && !screen.appOnly) own = &e;
    // The screen is captured by copy, since an answer can come long after the roster it was taken
    // from is gone.
    const int shown = cards_.show(screen, own, [this, screen, alive = std::weak_ptr<bool>(alive_)](BigScreenCards::Answer a) {
        if (!alive.lock()) return;
        switch (a) {
        case BigScreenCards::Answer::move: moveOrlen(screen, "he pressed the card"); break;
        // The offer time recorded when the card was shown keeps the same
        // screen from being offered again within the quiet period.
        case BigScreenCards::Answer::notNow: closeCards("Not Now"); break;
        case BigScreenCards::Answer::notThisScreen: decline(screen); break;
        }
    });
    dismiss_.cancel();
    // Started even when no surface was shown; closeCards then just clears the open key.
    dismiss_ = time_->after(cardSeconds, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock()) closeCards("no answer in 90 s");
    });
    line("card shown on " + std::to_string(shown) + " screen(s) for " + BigScreenArrival::displayName(screen));
}

void BigScreenOffer::closeCards(const std::string& reason) {
    // Cancelled first, so the timer of an old card cannot close the one that replaces it.
    dismiss_.cancel();
    // With nothing open it stays quiet, so callers may close without checking and the log names
    // only real closings.
    if (cards_.count() == 0) {
        openKey_.reset();
        return;
    }
    cards_.close();
    openKey_.reset();
    line("card closed (" + reason + ")");
}

void BigScreenOffer::writeReport(const std::string& text) const {
    // Mode 0600 keeps the report readable by its owner alone. A failure is logged and the probe
    // simply ends.
    if (const auto failure = AtomicFile::write(o_.reportFolder / reportName, text, 0600))
        line("probe report not written: " + *failure);
}

// Runs in stages on the one probe timer, which the destructor cancels. Click mode reports about 7
// s after the call (3 + 1 + 3), the others after about 5 s (3 + 2).
void BigScreenOffer::probe(const std::string& mode) {
    probeTimer_ = time_->after(3.0, [this, mode, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.lock()) return;
        // Read before any card is up, so that comparing it with the later value shows whether the
        // card took the focus.
        const std::string frontBefore = host_.frontClass();
        if (mode == "click") {
            const auto screens = roster(true);
            const auto tv = std::find_if(screens.begin(), screens.end(),
                                         [](const Screen& s) { return !s.builtin && !s.computer && !s.appOnly; });
            if (tv == screens.end()) {
                writeReport("mode=click\nNOT MEASURED: no external screen attached\nstate=done\n");
                return;
            }
            const Screen screen = *tv;
            showCards(screen);
            probeTimer_ = time_->after(1.0, [this, screen, frontBefore, alive = std::weak_ptr<bool>(alive_)] {
                if (!alive.lock()) return;
                // Must be read before moveOrlen, which closes the cards and would leave nothing to
                // ask.
                const bool firstClick = cards_.count() > 0 && cards_.actsOnFirstClick();
                // This is a real move, not a simulation: when it succeeds, the television is also
                // saved.
                moveOrlen(screen, "probe pressed the card");
                probeTimer_ = time_->after(3.0, [this, firstClick, frontBefore, alive = std::weak_ptr<bool>(alive_)] {
                    if (!alive.lock()) return;
                    writeReport(std::string("mode=click\nfrontBefore=") + frontBefore +
                                "\ncardAcceptsFirstMouse=" + (firstClick ? "true" : "false") +
                                "\ntelevision=" + (host_.televisionActive() ? "true" : "false") +
                                "\nscreen=" + host_.televisionName().value_or("?") +
                                "\ncardsOpen=" + std::to_string(cards_.count()) + "\nstate=done\n");
                });
            });
            return;
        }
        // An invented external screen whose mode sets its mirrored or app-only mark. An unknown
        // mode gives a plain one, and roster mode shows no card at all.
        const Screen fake{"probe-sony", "SONY TV  *30", false, mode == "mirrored", mode == "app-only"};
        if (mode != "roster") showCards(fake);
        probeTimer_ = time_->after(2.0, [this, mode, frontBefore, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.lock()) return;
            std::string text = "mode=" + mode + "\nfrontBefore=" + frontBefore + "\nfrontAfter=" + host_.frontClass() +
                               "\nroster=" + describe(roster(true)) +
                               "\navailableName=" + availableName().value_or("nil") + "\n";
            // The cards are still open here; nothing in this branch closes them, so the usual 90 s
            // timer does.
            for (const auto& l : cards_.describe()) text += "card " + l + "\n";
            text += "state=done\n";
            writeReport(text);
        });
    });
}

}  // namespace orlen
