/*
 * Takes one remote request at a time through to the answer that goes back: `handle` sends it to
 * `act`, which picks the target in front of the user, and then reads the resulting state. Pointer
 * commands take a shorter path that skips the settling wait and the page probe. Work on a channel
 * page goes through scripts run by `js` under a time limit, while D-pad presses go through `nav`,
 * which offers the press to one surface after another until one takes it. What could not be done
 * comes back as a sentence in the note, and an empty note means there is nothing to report.
 * Optional hooks are tested before they are called.
 */
#include "RemoteHost/RemoteCommands.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <limits>

#include <nlohmann/json.hpp>

#include "ChannelKeys/RemoteRailLadder.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Channels/GObjectRef.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "RemoteHost/PointerControl.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "UserCommands/FrontPlayer.hpp"

namespace orlen {

namespace {
using nlohmann::json;

// Milliseconds on the steady clock, so a change of the system time cannot stretch a wait or spoil
// a logged duration. Only differences between two readings mean anything.
double monotonicMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// None for a missing answer, for text that is not JSON, and for JSON that is not an object, such
// as `null` or `[1]`. Exceptions are switched off in the parse call, so bad text from a page gives
// a discarded value instead of a throw.
std::optional<json> objectOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    json j = json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Indexed by the position of the chosen step in the user's list, not by its length in seconds. The
// texts are JavaScript object literals and go into the script unquoted.
const char* const seekModifiers[] = {"{}", "{metaKey:true}", "{altKey:true}", "{ctrlKey:true}"};

// Translates a D-pad verb to the key name the home grid's hook expects. A verb without a key gives
// none, which `nav` reports as nothing that way.
std::optional<std::string> gridKeyFor(const std::string& verb) {
    if (verb == "up") return "Up";
    if (verb == "down") return "Down";
    if (verb == "left") return "Left";
    if (verb == "right") return "Right";
    if (verb == "select") return "Return";
    if (verb == "back") return "Escape";
    return std::nullopt;
}
}  // namespace

// Fails at construction when a required hook is missing, so later code can call `page`,
// `seekSteps` and `visible` without a fallback. The checks read `hooks_`, since the parameter has
// been moved from by then.
RemoteCommands::RemoteCommands(RemoteNav& nav, NotificationCenter& notifications, OrlenLiveWork& liveWork,
                               Hooks hooks)
    : nav_(nav), notifications_(notifications), liveWork_(liveWork), hooks_(std::move(hooks)) {
    for (auto [given, name] : {std::pair{bool(hooks_.page), "page"}, std::pair{bool(hooks_.seekSteps), "seekSteps"},
                               std::pair{bool(hooks_.visible), "visible"}})
        if (!given) throw std::invalid_argument(std::string("RemoteCommands: no ") + name + " hook");
    if (!hooks_.findChannel)
        hooks_.findChannel = [](const std::string& id) -> std::optional<Channel> {
            for (const Channel& c : ChannelCatalog::builtin())
                if (c.id == id) return c;
            return std::nullopt;
        };
    if (!hooks_.log) hooks_.log = [](const std::string& line) { ControlLog::note(line); };
}

FrontPlayer* RemoteCommands::frontPlayer() const { return hooks_.player ? hooks_.player() : nullptr; }

// None means the press was not used here, and `nav` goes on to the next surface; a returned
// sentence ends the press. "home" therefore passes through even while a player is in front.
std::optional<std::string> RemoteCommands::playerNav(const std::string& verb) {
    FrontPlayer* player = frontPlayer();
    if (!player || !player->takesDpad()) return std::nullopt;
    if (verb == "select") {
        player->togglePause();
        return "play/pause";
    }
    // Up and down are the player's volume, back its own way back, as its
    // keys are: the grid behind the picture is not moved.
    if (verb == "up" || verb == "down") {
        player->nudgeVolume(verb == "up" ? 1 : -1);
        return verb == "up" ? "volume up" : "volume down";
    }
    if (verb == "back") {
        // When the player has no way back of its own, the press is handed on, so Back can still
        // reach the grid or the page behind it.
        if (player->leave()) return "stopped the film";
        return std::nullopt;
    }
    if (verb != "left" && verb != "right") return std::nullopt;
    // A sideways press uses the first of the user's steps, or 10 seconds when the list is empty.
    // With steps 15, 30 and 60, "left" seeks by -15 and answers "skipped back 15 s".
    const std::vector<int> steps = hooks_.seekSteps();
    const int step = steps.empty() ? 10 : steps.front();
    player->seekBy(verb == "left" ? -step : step);
    return (verb == "left" ? "skipped back " : "skipped ahead ") + std::to_string(step) + " s";
}

void RemoteCommands::log(const std::string& line) const {
    if (hooks_.log) hooks_.log(line);
}

// None both when no channel is open and when no channel state is bound, so callers that need to
// tell these apart test `hooks_.channels` themselves.
std::optional<Channel> RemoteCommands::activeChannel() const {
    return hooks_.channels ? hooks_.channels->active.get() : std::nullopt;
}

// Snaps a requested skip to one of the user's steps. For -25 with steps 10, 30 and 60 the
// distances are 15, 5 and 35, so the second step wins: amount -30, key ArrowLeft, modifier
// `{metaKey:true}`.
RemoteCommands::SeekPlan RemoteCommands::seekPlan(std::int64_t by, const std::vector<int>& steps) {
    // |by|, saturating: the most negative value has no positive twin.
    const std::int64_t a = by == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                                         : std::llabs(by);
    std::size_t best = 0;
    // Computed in floating point because subtracting a saturated 64-bit amount from a step could
    // come close to the integer limits.
    auto distance = [a](int step) {
        const long double d = (long double)step - (long double)a;
        return d < 0 ? -d : d;
    };
    // The strict comparison keeps the earlier step on a tie: 20 with steps 10 and 30 gives 10.
    // Starting at 1 means an empty list is not indexed at all.
    for (std::size_t i = 1; i < steps.size(); ++i)
        if (distance(steps[i]) < distance(steps[best])) best = i;
    SeekPlan plan;
    // Without any steps the requested amount passes through unchanged. The step is widened before
    // it is negated, so the sign is applied in 64 bits.
    plan.amount = steps.empty() ? by : (by >= 0 ? steps[best] : -std::int64_t(steps[best]));
    plan.key = by < 0 ? "ArrowLeft" : "ArrowRight";
    // Positions past the fourth share the last modifier, which keeps a longer list of steps inside
    // the table.
    plan.modifiers = seekModifiers[std::min<std::size_t>(best, 3)];
    return plan;
}

// Prefers the page's own action hook, which takes the signed seconds, and falls back to a key
// press. The plan for -30 above becomes `__orlenAct('seek', -30)` or, without that hook,
// `__orlenKey('ArrowLeft', {metaKey:true})`.
std::string RemoteCommands::seekScript(const SeekPlan& plan) {
    return "window.__orlenAct ? window.__orlenAct('seek', " + std::to_string(plan.amount) +
           ") : window.__orlenKey('" + plan.key + "', " + plan.modifiers + ")";
}

// The script is taken by value because the coroutine outlives the caller's expression while it
// waits. On Home or without a page it answers none at once, with no log line.
MainTask<std::optional<std::string>> RemoteCommands::js(std::string script, double timeout) {
    if (!hooks_.channels || !activeChannel()) co_return std::nullopt;
    WebKitWebView* web = hooks_.page ? hooks_.page() : nullptr;
    if (!web) co_return std::nullopt;
    // Holds a reference for as long as this coroutine runs, so the web view stays alive across the
    // wait even if the channel is closed meanwhile.
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", timeout);
    // Only the first 28 characters of the script go into the log line, enough to recognise it
    // without copying typed text or a long body in full.
    const std::string late = "the page did not answer " + script.substr(0, 28) + " within " + seconds + " s";
    // The log hook is copied, so the timeout callback works from its own copy and does not reach
    // back into this object.
    auto logger = hooks_.log;
    // Whichever comes first settles the wait: the page's answer, or the timeout, which gives none
    // and writes the late line.
    auto waiting = awaitCallback<std::optional<std::string>>(
        timeout,
        [web, script](auto resume) {
            ChannelWebView::evaluate(web, script, [resume](const ChannelWebView::ScriptAnswer& a) { resume(a.string()); });
        },
        std::nullopt, [logger, late] {
            if (logger) logger(late);
        });
    std::optional<std::string> answer = co_await waiting;
    co_return answer;
}

// Asked after the script has run, because a key press gives no sign of whether anything received
// it. None means either that a video is there or that the probe did not say.
MainTask<std::optional<std::string>> RemoteCommands::videoNote(std::string action) {
    if (!hooks_.channels || !activeChannel() || !(hooks_.page && hooks_.page()))
        co_return "no channel is open on the computer, so " + action + " had nothing to press";
    auto probe = co_await js("window.__orlenProbe()", hooks_.scriptTimeout);
    auto object = objectOf(probe);
    if (!object) co_return "the page did not answer the probe, so " + action + " may not have landed";
    auto video = object->find("video");
    // A probe without a true-or-false `video` proves nothing either way, so no complaint is made.
    if (video == object->end() || !video->is_boolean()) co_return std::nullopt;
    if (!video->get<bool>())
        co_return "no video on this page, so " + action + " had nothing to press; use the D-pad to pick something first";
    co_return std::nullopt;
}

// The part of the state that needs no script and no waiting, which lets pointer commands answer
// quickly. Missing hooks leave their fields empty, and television mode reads as off.
ControlState RemoteCommands::lightState() const {
    std::optional<Channel> active = activeChannel();
    ControlState s(active ? std::optional<std::string>(active->id) : std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt, hooks_.installationId ? hooks_.installationId() : std::string());
    s.bigScreenOn = hooks_.televisionActive ? hooks_.televisionActive() : false;
    if (hooks_.bigScreenName) s.bigScreen = hooks_.bigScreenName();
    if (hooks_.siriRemoteState) s.siriRemote = hooks_.siriRemoteState();
    if (hooks_.devices) s.devices = hooks_.devices();
    return s;
}

// Fills in the title from the weakest source to the strongest: the channel's name first, then the
// player's or the page's own title where it is not empty.
MainTask<ControlState> RemoteCommands::state() {
    std::optional<Channel> active = activeChannel();
    ControlState s = lightState();
    if (active) s.title = active->name;
    std::vector<std::string> ids;
    for (const Channel& c : hooks_.visible()) ids.push_back(c.id);
    s.channels = ids;
    // A player in front answers for the whole state, and the return here keeps the page behind it
    // from overwriting the position or the pause flag.
    if (FrontPlayer* player = frontPlayer()) {
        const FrontPlayer::Reading r = player->reading();
        s.surface = r.surface;
        if (!r.title.empty()) s.title = r.title;
        s.t = r.position;
        s.paused = r.paused;
        co_return s;
    }
    if (hooks_.channels && !active) {
        s.surface = hooks_.channels->showingComingSoon.get() ? "comingSoon"
                    : hooks_.channels->showingHistory.get()  ? "recentlyWatched"
                                                             : "home";
    }
    if (active) {
        auto probe = co_await js("window.__orlenProbe()", hooks_.scriptTimeout);
        if (auto o = objectOf(probe)) {
            // Each field's type is checked before it is read, since the page decides what the
            // probe contains and `get` throws on a mismatch.
            if (auto t = o->find("title"); t != o->end() && t->is_string() && !t->get<std::string>().empty())
                s.title = t->get<std::string>();
            // Position and pause are taken only when the page reports a video; otherwise both stay
            // unset instead of showing a stale or meaningless zero.
            if (auto v = o->find("video"); v != o->end() && v->is_boolean() && v->get<bool>()) {
                if (auto t = o->find("t"); t != o->end() && t->is_number()) s.t = t->get<double>();
                if (auto p = o->find("paused"); p != o->end() && p->is_boolean()) s.paused = p->get<bool>();
            }
        }
    }
    co_return s;
}

// Needs `hooks_.channels` to be set; both callers in `nav` check it first. The notification only
// asks for the sidebar, so callers follow with `selectorWait` to learn when it can take the focus.
void RemoteCommands::goHome() {
    if (hooks_.fullscreenInPlace && hooks_.fullscreenInPlace() && hooks_.leaveFullscreenInPlace)
        hooks_.leaveFullscreenInPlace();
    hooks_.channels->showingChannels = true;
    hooks_.channels->home();
    nav_.forgetAnchors();
    notifications_.post("orlen.rail.remoteWants");
}

// Polls until the sidebar accepts the focus, then answers the title it landed on. The attempt
// comes before the deadline check, so there is at least one even with a wait of zero. With the
// default 1.2 seconds and a pause of 0.06 it makes about 20 tries before giving up with none.
MainTask<std::optional<std::string>> RemoteCommands::selectorWait() {
    const double deadline = monotonicMs() + hooks_.selectorWaitSeconds * 1000;
    while (true) {
        if (hooks_.rail && hooks_.rail->enter()) {
            auto title = hooks_.rail->focusedTitle();
            co_return title ? *title : "Orlen Home, in the channel selector";
        }
        if (monotonicMs() >= deadline) co_return std::nullopt;
        co_await MainTask<>::sleep(0.06);
    }
}

// The order of the cases is the rule here: the first surface that takes the verb ends the press.
// Moving a case changes who owns a key, for example whether Left seeks in the player or enters the
// sidebar. `lastNav_` is set on each way out and is also the note returned.
MainTask<std::optional<std::string>> RemoteCommands::nav(std::string verb) {
    ChannelState* channels = hooks_.channels;
    // 1. The sidebar holds the remote focus.
    if (hooks_.rail && hooks_.rail->isFocused()) {
        // Moves that are neither an exit nor a step inside the rail fall through to the surfaces
        // below.
        auto m = RemoteRailLadder::move(verb, RemoteRailLadder::Place::rail());
        using K = RemoteRailLadder::Move::Kind;
        if (m.kind == K::exitRail) {
            hooks_.rail->exit();
            lastNav_ = "back to the channels";
            co_return lastNav_;
        }
        if (m.kind == K::insideRail) {
            if (hooks_.rail->key(m.key)) {
                auto title = hooks_.rail->focusedTitle();
                lastNav_ = title ? *title : "moved in the channel selector";
            } else {
                lastNav_ = "nothing that way in the channel selector";
            }
            co_return lastNav_;
        }
    }
    // The program's own player in front takes the D-pad (back only where it
    // has a way back of its own).
    if (auto played = playerNav(verb)) {
        lastNav_ = *played;
        co_return lastNav_;
    }
    const std::vector<Channel> visible = hooks_.visible();
    // 2. Left from the first tile of Home enters the sidebar.
    if (verb == "left" && channels && !activeChannel() && !channels->showingComingSoon.get()) {
        std::optional<std::string> first = visible.empty() ? std::nullopt : std::optional<std::string>(visible[0].id);
        // With no channels on Home both sides are none and compare equal, so Left still enters the
        // sidebar. With channels but no cursor they differ, and the press goes on to place the
        // cursor on the first tile.
        if (channels->cursor.get() == first) {
            auto m = RemoteRailLadder::move("left", RemoteRailLadder::Place::grid(true));
            if (m.kind == RemoteRailLadder::Move::Kind::enterRail && hooks_.rail) {
                if (hooks_.rail->enter()) {
                    auto title = hooks_.rail->focusedTitle();
                    lastNav_ = title ? *title : "in the channel selector";
                } else {
                    lastNav_ = "nothing that way on Home";
                }
                co_return lastNav_;
            }
        }
    }
    // 3. Home.
    if (verb == "home") {
        // Placed ahead of the Home, card and page cases, so the home verb works from each of them
        // without being offered to the grid, the card or the page.
        if (!channels) {
            lastNav_ = "no channels on this computer";
        } else {
            goHome();
            auto title = co_await selectorWait();
            lastNav_ = title ? *title : "Orlen Home, channel selector open";
        }
        co_return lastNav_.empty() ? std::nullopt : std::optional<std::string>(lastNav_);
    }
    // 4. Home and Coming Soon.
    if (channels && !activeChannel()) {
        if (channels->showingComingSoon.get()) {
            if (verb == "back") {
                channels->home();
                lastNav_ = "back to the channels";
            } else {
                // The verb is posted for whatever it is, and only the sentence differs: up and
                // down report a scroll, the others explain how to open a card.
                notifications_.post("orlen.comingSoonScrolled", json::object(), verb);
                lastNav_ = verb == "up" || verb == "down"
                               ? "scrolled the calendar " + verb
                               : "Coming soon: use the trackpad or the mouse to open a card, Back to leave";
            }
        } else {
            if (!channels->showingChannels.get()) channels->showingChannels = true;
            if (visible.empty()) {
                lastNav_ = "no channels on Home";
            } else if (!channels->cursor.get() && verb != "back") {
                channels->cursor = visible[0].id;
                lastNav_ = "on " + visible[0].name;
            } else {
                auto key = gridKeyFor(verb);
                if (!key || !hooks_.gridKey || !hooks_.gridKey(*key)) {
                    lastNav_ = "nothing that way on Home";
                } else if (verb == "select") {
                    // Read again after the key was handled, because it is the key that opens the
                    // channel; it was none when this case was entered.
                    auto opened = activeChannel();
                    lastNav_ = "opened " + (opened ? opened->name : std::string("the channel"));
                } else {
                    // Stays as the answer when the cursor matches none of the channels, which are
                    // listed afresh after the move.
                    lastNav_ = "moved";
                    for (const Channel& c : hooks_.visible())
                        if (channels->cursor.get() == c.id) lastNav_ = "on " + c.name;
                }
            }
        }
        co_return lastNav_.empty() ? std::nullopt : std::optional<std::string>(lastNav_);
    }
    // 5. The card that stands in for a page that did not load.
    if (PageStandIn* card = hooks_.standIn ? hooks_.standIn() : nullptr) {
        lastNav_ = card->press(verb);
        co_return lastNav_;
    }
    // 6. Inside the channel page.
    WebKitWebView* web = hooks_.page ? hooks_.page() : nullptr;
    std::string r = co_await nav_.press(verb, web);
    lastNav_ = r;
    // The page had nothing left to go back to, so Back leaves the channel. The word "nowhere" is a
    // signal from `nav_.press` and is replaced before the answer goes out, so the two must agree
    // on it.
    if (verb == "back" && r == "nowhere" && channels) {
        goHome();
        auto title = co_await selectorWait();
        lastNav_ = title ? *title : "back to Home, channel selector open";
    }
    co_return lastNav_.empty() ? std::nullopt : std::optional<std::string>(lastNav_);
}

// Runs the one branch that matches the command and returns its note. The command is held by
// reference across waits, so the caller must keep it alive until this finishes, as `handle` does
// with its local copy.
MainTask<std::optional<std::string>> RemoteCommands::act(const ControlRequest::Command& command) {
    using C = ControlRequest::Command;
    if (auto* seek = command.as<C::Seek>()) {
        if (FrontPlayer* player = frontPlayer()) {
            // The player gets the same snapped amount as a page would: a request for -25 with
            // steps 10, 30 and 60 seeks by -30.
            player->seekBy(double(seekPlan(seek->by, hooks_.seekSteps()).amount));
            co_return std::nullopt;
        }
        // The script's answer is not used; the probe inside `videoNote` tells whether there was a
        // video to act on.
        co_await js(seekScript(seekPlan(seek->by, hooks_.seekSteps())), hooks_.scriptTimeout);
        co_return co_await videoNote("the skip");
    }
    if (command.as<C::PlayPause>()) {
        if (FrontPlayer* player = frontPlayer()) {
            player->togglePause();
            co_return std::nullopt;
        }
        co_await js("window.__orlenAct ? window.__orlenAct('toggle') : window.__orlenKey(' ', {})",
                    hooks_.scriptTimeout);
        co_return co_await videoNote("play/pause");
    }
    if (auto* text = command.as<C::Text>()) {
        // The text reaches the page as the argument of a function call, so it has to be a
        // JavaScript string literal before it is joined to the script.
        const std::string j = ChannelWebView::jsString(text->text);
        // Replaces the whole content of the focused field. The value is set through the
        // prototype's own setter because page frameworks may shadow `value` on the element and
        // miss a plain assignment; the bubbling `input` event then tells them of the change.
        co_await js("(function (t) { var e = document.activeElement; if (!e) return false;"
                    " var tag = e.tagName; if (tag !== 'INPUT' && tag !== 'TEXTAREA') {"
                    " if (!e.isContentEditable) return false; e.textContent = t; }"
                    " else { var proto = tag === 'INPUT' ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;"
                    " var d = Object.getOwnPropertyDescriptor(proto, 'value');"
                    " if (d && d.set) d.set.call(e, t); else e.value = t; }"
                    " e.dispatchEvent(new Event('input', { bubbles: true })); return true; })(" + j + ")",
                    hooks_.scriptTimeout);
        co_return std::nullopt;
    }
    if (auto* open = command.as<C::OpenChannel>()) {
        nav_.forgetAnchors();
        auto channel = hooks_.findChannel(open->channel);
        if (!channel) co_return "no channel called " + open->channel + " on this computer";
        if (hooks_.channels) hooks_.channels->open(*channel);
        co_return std::nullopt;
    }
    if (auto* tv = command.as<C::Television>()) {
        const bool active = hooks_.televisionActive && hooks_.televisionActive();
        // A request without an explicit state toggles: with television mode on, `value_or` gives
        // false and the mode is left. The exit reason records which of the two it was.
        const bool on = tv->on.value_or(!active);
        if (on && hooks_.televisionEnter) hooks_.televisionEnter();
        if (!on && hooks_.televisionExit) hooks_.televisionExit(tv->on ? "the remote asked" : "asked");
        co_return std::nullopt;
    }
    // A name that is neither of the two known ones shows Home, and the sentence and the action
    // follow the same rule so that they agree.
    if (auto* surface = command.as<C::OpenSurface>()) {
        std::string shown = "Home";
        if (surface->name == "comingSoon") shown = "Coming soon";
        else if (surface->name == "recentlyWatched") shown = "Recently watched";
        if (hooks_.channels) {
            if (surface->name == "comingSoon") hooks_.channels->showComingSoon();
            else if (surface->name == "recentlyWatched") hooks_.channels->showHistory();
            else hooks_.channels->home();
        }
        co_return "showing " + shown;
    }
    if (command.as<C::Sidebar>()) {
        if (!hooks_.rail) co_return "no sidebar on this computer yet";
        const bool onChannel = hooks_.channels && activeChannel() && hooks_.channels->showingChannels.get();
        // False from `toggle` means the sidebar has just closed. Only an open one is worth waiting
        // on for the focus.
        if (!hooks_.rail->toggle(onChannel)) co_return "sidebar closed";
        auto title = co_await selectorWait();
        co_return title ? *title : "sidebar open";
    }
    if (auto* siri = command.as<C::SiriRemote>()) {
        auto answer = hooks_.siriRemote ? hooks_.siriRemote(siri->action, siri->op) : std::nullopt;
        co_return answer ? *answer : "the Apple TV Remote set-up is not part of this build yet";
    }
    if (auto* device = command.as<C::Device>()) {
        if (!hooks_.device) co_return "room devices are not part of this build yet";
        auto running = hooks_.device(device->target, device->action, device->by);
        std::string sentence = co_await running;
        co_return sentence;
    }
    if (auto* step = command.as<C::Nav>()) co_return co_await nav(step->direction);
    // A request for the state alone does nothing here, since `handle` reads the state after every
    // command that comes this way.
    co_return std::nullopt;  // state
}

// Entry point for each command. The stamp on `liveWork_` comes before the two paths part, so
// pointer movement counts as remote activity too, while `countCommand` sees only the commands that
// go through `act`.
MainTask<ControlState> RemoteCommands::handle(ControlRequest request) {
    using C = ControlRequest::Command;
    const double start = monotonicMs();
    const ControlRequest::Command command = request.cmd;
    lastCommand_ = command.name();
    liveWork_.noteRemoteCommand();
    // These arrive in quick succession, so they answer from `lightState` without a wait or a
    // probe. Only clicks get a log line of their own.
    if (command.as<C::Pointer>() || command.as<C::Click>() || command.as<C::Scroll>()) {
        std::optional<std::string> n = hooks_.pointer ? hooks_.pointer->perform(command) : std::nullopt;
        if (command.as<C::Click>()) log("did " + command.words() + ": " + n.value_or("ok"));
        if (hooks_.noteMovement) hooks_.noteMovement(command);
        ControlState s = lightState();
        s.note = n;
        co_return s;
    }
    if (hooks_.countCommand) hooks_.countCommand();
    std::optional<std::string> note = co_await act(command);
    const double settleAt = monotonicMs();
    // Gives the page or player time to react, so that the state read next shows the result of the
    // command and not the moment before it.
    co_await MainTask<>::sleep(hooks_.settleSeconds);
    const double stateAt = monotonicMs();
    ControlState s = co_await state();
    const double end = monotonicMs();
    auto ms = [](double v) { return std::to_string((long long)v); };
    // The three parts add up to the total, apart from rounding down. With act done at 40 ms, the
    // wait over at 290 and the state read at 320, the line says 320 ms: act 40, settle 250, state
    // 30.
    log("did " + lastCommand_ + ": " + note.value_or("ok") + " (" + ms(end - start) + " ms: act " +
        ms(settleAt - start) + ", settle " + ms(stateAt - settleAt) + ", state " + ms(end - stateAt) + ")");
    if (!s.note) s.note = note;
    co_return s;
// g++ 12 warns that the frame it makes for this coroutine (compiled inside
// a unity batch, as if from a header) holds a lambda, which has no linkage;
// the frame is the compiler's own type and no other source can see it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
}
#pragma GCC diagnostic pop

}  // namespace orlen
