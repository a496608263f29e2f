/*
 * Supplies the steps that move the channel page on screen towards a film and judge whether one is
 * playing. Page knowledge comes two ways: scripts run through one time-limited evaluation, and
 * targets come from the remote's own collection. The rules that choose a card or a Play control
 * work on such a collection, and the chosen target goes to the press, which aims, tests what lies
 * at that spot and only then selects. Arrival is judged from the playback sample and the path, the
 * wait for a film from the collection's film entry. No page is remembered between calls; the
 * services are the only state.
 */
#include "PlaybackVerify/PlaybackSweep.hpp"

#include <cmath>
#include <ctime>

#include <glib.h>
#include <webkit/webkit.h>

#include "ChannelKeys/ChannelStartHere.hpp"
#include "ChannelKeys/ProfilePicker.hpp"
#include "ChannelKeys/SweepGate.hpp"
#include "ChannelKeys/SweepSafety.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/PageOnScreen.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Platform/AppendFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackScripts.hpp"
#include "RemoteHost/PagePointer.hpp"

namespace orlen::Playback {


// The services hold references to the screen, the remote, the defaults and the pointer, so those
// must outlive the sweep. The sweep in turn must outlive its running tasks, which reach the
// services through it.
PlaybackSweep::PlaybackSweep(Services services) : services_(std::move(services)) {}

// The full address is kept even when it does not parse; host and path then stay empty. A missing
// view or address gives three empty strings.
PlaybackSweep::Address PlaybackSweep::address(WebKitWebView* web) {
    Address a;
    const char* uri = web ? webkit_web_view_get_uri(web) : nullptr;
    if (!uri) return a;
    a.url = uri;
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
        if (const char* host = g_uri_get_host(parsed)) a.host = host;
        if (const char* path = g_uri_get_path(parsed)) a.path = path;
        g_uri_unref(parsed);
    }
    return a;
}

bool PlaybackSweep::flag(const Sample& s, const char* key) {
    // The key is looked for first because operator[] on a const JSON object requires it to exist.
    // A number such as 1 does not count as true.
    return s && s->contains(key) && (*s)[key].is_boolean() && (*s)[key].get<bool>();
}

std::string PlaybackSweep::quoted(const std::string& label, std::size_t cap) {
    return "\"" + label.substr(0, cap) + "\"";
}

std::string PlaybackSweep::stamp(double seconds) {
    // Floor rather than a plain cast, so a fraction before the epoch also goes to the earlier
    // second: -0.5 becomes -1, not 0.
    const std::time_t t = std::time_t(std::floor(seconds));
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local));
}

void PlaybackSweep::note(const std::string& line) {
    // The callback may be left unset; the line then goes to the file alone.
    if (services_.systemLog) services_.systemLog("[Orlen sweep] " + line);
    // A failed write loses the file's copy only.
    AppendFile::append(services_.logFolder / logName, stamp(services_.time->wall()) + " " + line + "\n");
}

// The timer's callback holds its own share of the time line and does not touch the sweep. A
// negative wait counts as zero.
MainTask<Unit> PlaybackSweep::sleep(double seconds) {
    auto waiting = awaitCallback<Unit>([time = services_.time, seconds](auto resume) {
        time->after(std::max(0.0, seconds), [resume] { resume(Unit{}); });
    });
    co_await waiting;
    co_return Unit{};
}

MainTask<std::optional<std::string>> PlaybackSweep::evaluate(WebKitWebView* web, std::string script, std::string who) {
    if (!web) co_return std::nullopt;
    // Holds a reference across the suspension, so the view stays alive even if another page takes
    // the screen before the answer comes.
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    // The limit runs on the main loop's own clock: a page stuck in a loop
    // holds the sweep no longer than this, whatever time line it waits on.
    auto waiting = awaitCallback<std::optional<std::string>>(
        scriptLimit,
        [web, script](auto resume) {
            ChannelWebView::evaluate(web, script, [resume](const ChannelWebView::ScriptAnswer& a) { resume(a.string()); });
        },
        std::nullopt, [this, who] { note(who + ": the page did not answer within 5 s"); });
    std::optional<std::string> answer = co_await waiting;
    co_return answer;
}

// Built-in channels are added first and emplace never overwrites, so a built-in's text stays if an
// added channel has the same key. Channels with nothing stored are left out.
std::map<std::string, std::string> PlaybackSweep::startHerePreferences() const {
    std::map<std::string, std::string> out;
    auto add = [&](const Channel& c) {
        const std::string key = ChannelStartHere::preferenceKey(c.id);
        if (auto text = services_.defaults.string(key)) out.emplace(key, *text);
    };
    for (const Channel& c : ChannelCatalog::builtin()) add(c);
    for (const Channel& c : CustomChannels::all(services_.defaults)) add(c);
    return out;
}

MainTask<PlaybackSweep::Sample> PlaybackSweep::quality(WebKitWebView* web) {
    auto answer = co_await evaluate(web, "window.__orlenQuality ? window.__orlenQuality() : ''", "sweep");
    if (!answer) co_return std::nullopt;
    // Parsing runs with exceptions off: text that is not JSON gives a discarded value, which the
    // object test below turns away. A sample counts only when its "video" is exactly true.
    nlohmann::json sample = nlohmann::json::parse(*answer, nullptr, false);
    if (!sample.is_object() || !sample.contains("video") || sample["video"] != true) co_return std::nullopt;
    co_return sample;
}

// Needs a position beyond 0.5 and an explicit "paused": false. A sample at 0.6 that is not paused
// is moving; one at exactly 0.5, or without a Boolean "paused", is not.
bool PlaybackSweep::moving(const Sample& s) {
    if (!s || !s->contains("t") || !(*s)["t"].is_number() || (*s)["t"].get<double>() <= 0.5) return false;
    return s->contains("paused") && (*s)["paused"].is_boolean() && !(*s)["paused"].get<bool>();
}

// Rounds towards zero, so 12.9 gives 12. Missing, non-numeric and non-finite values give 0, which
// callers cannot tell from a real zero.
long long PlaybackSweep::num(const Sample& s, const std::string& key) {
    if (!s || !s->contains(key) || !(*s)[key].is_number()) return 0;
    const double v = (*s)[key].get<double>();
    return std::isfinite(v) ? (long long)std::trunc(v) : 0;
}

MainTask<PlaybackSweep::Reading> PlaybackSweep::reading(std::string channel) {
    Sample s = co_await quality(services_.onScreen.page());
    Reading r;
    r.path = address(services_.onScreen.page()).path;
    r.couldBeTheFilm = SweepGate::couldBeTheFilm(channel, flag(s, "drm"), flag(s, "muted"), r.path);
    co_return r;
}

// Needs a moving sample with a "total" of at least 1, then a reading that could be the film. A
// landing path fails at once; any other page gets one more look 6 s later, and there both
// conditions must hold afresh.
MainTask<bool> PlaybackSweep::arrived(std::string channel) {
    Sample s = co_await quality(services_.onScreen.page());
    if (!moving(s) || num(s, "total") < 1) co_return false;
    Reading r = co_await reading(channel);
    if (r.couldBeTheFilm) co_return true;
    if (SweepGate::isLanding(r.path)) co_return false;
    // An advertisement may still be running.
    co_await sleep(secondLook);
    s = co_await quality(services_.onScreen.page());
    if (!moving(s) || num(s, "total") < 1) co_return false;
    Reading again = co_await reading(channel);
    co_return again.couldBeTheFilm;
}

// A width or height that is missing or not a number stays 0, each on its own.
MainTask<PlaybackSweep::Viewport> PlaybackSweep::viewport() {
    auto answer = co_await evaluate(services_.onScreen.page(), "JSON.stringify({w: innerWidth, h: innerHeight})", "sweep");
    Viewport v;
    if (!answer) co_return v;
    nlohmann::json j = nlohmann::json::parse(*answer, nullptr, false);
    if (!j.is_object()) co_return v;
    if (j.contains("w") && j["w"].is_number()) v.w = j["w"].get<double>();
    if (j.contains("h") && j["h"].is_number()) v.h = j["h"].get<double>();
    co_return v;
}

// Takes each box as running from x to x + w and y to y + h, and counts any overlap with the
// viewport. In a window 1280 wide, a box at x = -50 with w = 60 passes the horizontal test by 10,
// while one starting at 1280 does not.
std::size_t PlaybackSweep::onScreenCount(const std::vector<SpatialNav::Target>& pool, Viewport vp) {
    std::size_t n = 0;
    for (const auto& t : pool)
        if (t.w > 0 && t.h > 0 && t.x + t.w > 0 && t.y + t.h > 0 && t.x < vp.w && t.y < vp.h) ++n;
    return n;
}

// Counts the repeats, not the groups: three targets on one box add 2. Coordinates are cut to whole
// numbers first, so x = 10.2 and x = 10.9 are the same place.
std::size_t PlaybackSweep::sharingCount(const std::vector<SpatialNav::Target>& pool) {
    std::set<std::string> seen;
    std::size_t n = 0;
    auto whole = [](double v) { return std::to_string((long long)std::trunc(v)); };
    for (const auto& t : pool)
        if (!seen.insert(whole(t.x) + "," + whole(t.y) + "," + whole(t.w) + "," + whole(t.h)).second) ++n;
    return n;
}

// The page is taken by value because the task suspends for the viewport and uses the collection
// afterwards. The line samples at most 14 items as kind:label, with a star after the kind of one
// that is not actionable, as in "content*:Some title".
MainTask<Unit> PlaybackSweep::census(RemoteNav::Collected page, std::string channel, std::string step) {
    std::string samples;
    for (std::size_t i = 0; i < page.items.size() && i < 14; ++i) {
        const auto& item = page.items[i];
        if (i) samples += " | ";
        samples += item.kind + (item.actionable ? "" : "*") + ":" + item.target.label.substr(0, 28);
    }
    const Address at = address(services_.onScreen.page());
    const std::string where = (at.host.empty() ? "?" : at.host) + at.path;
    const auto pool = RemoteNavPolicy::pool(page.items, page.viewportWidth);
    const Viewport vp = co_await viewport();
    note(channel + ": " + step + " on " + where.substr(0, 52) + " offered " + std::to_string(page.items.size()) +
         " targets, pool " + std::to_string(pool.size()) + " (" + std::to_string(onScreenCount(pool, vp)) +
         " on screen, " + std::to_string(sharingCount(pool)) + " sharing a rectangle with another) [" + samples + "]");
    co_return Unit{};
}

// Two fingerprints are equal when both the address and the number of collected items match. With
// no page the result is the empty one, so two looks without a page are equal too.
MainTask<PlaybackSweep::Fingerprint> PlaybackSweep::fingerprint() {
    WebKitWebView* web = services_.onScreen.page();
    if (!web) co_return Fingerprint{};
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    RemoteNav::Collected page = co_await services_.nav.collect(web);
    co_return Fingerprint{address(web).url, (long long)page.items.size()};
}

// The answer is text, and the press chooses its branch by the opening words "the target is off
// screen" and "COVERED". The script's wording and those prefixes must change together.
MainTask<std::string> PlaybackSweep::hitTest(WebKitWebView* web, long long id) {
    auto answer = co_await evaluate(web, PlaybackScripts::withID(PlaybackScripts::hitTest, id), "sweep");
    co_return answer.value_or("the hit test returned nothing");
}

MainTask<std::string> PlaybackSweep::videoCensus(WebKitWebView* web) {
    auto answer = co_await evaluate(web, PlaybackScripts::text(PlaybackScripts::videoCensus), "sweep");
    co_return answer.value_or("the video census returned nothing");
}

MainTask<std::string> PlaybackSweep::language(WebKitWebView* web) {
    auto answer = co_await evaluate(web, "String(document.documentElement ? document.documentElement.lang : '')", "sweep");
    co_return answer.value_or("");
}

// Runs in a fixed order: give the target a size if it has none, aim, test the spot, clear what is
// in the way, select. Each refusal logs its reason and returns false before the select is sent.
MainTask<bool> PlaybackSweep::press(SpatialNav::Target target, std::string channel, std::string verb) {
    WebKitWebView* web = services_.onScreen.page();
    if (!web) co_return false;
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    if (target.w <= 0 || target.h <= 0) {
        // A card whose control only shows under the pointer.
        if (services_.pointer.desktopPointer() && services_.pointer.screenPoint(web, target.x, target.y)) {
            auto hovering = services_.pointer.hover(web, target.x, target.y);
            co_await hovering;
        } else {
            note(channel + ": could not move the pointer on this display");
        }
        co_await sleep(0.9);
        // Collects again because hovering may have given the control a size. The match is by label
        // and must have a real box; the new target replaces the old one, so the later steps use
        // its id and position. With no match the old target is kept.
        RemoteNav::Collected again = co_await services_.nav.collect(web);
        for (const auto& item : again.items)
            if (item.target.label == target.label && item.target.w > 0 && item.target.h > 0) {
                note(channel + ": " + quoted(target.label, 34) + " had no size until the pointer was moved over it");
                target = item.target;
                break;
            }
    }
    const std::string what = channel + ": " + verb + " " + quoted(target.label, 40) + " -> ";
    // Aiming comes before the hit test, and the short wait after it lets the page settle, so the
    // test sees the page as the press will find it.
    if (!co_await services_.nav.focus(web, target.id)) {
        note(what + "could not aim at it");
        co_return false;
    }
    co_await sleep(0.4);
    std::string hit = co_await hitTest(web, target.id);
    const std::string mark = "[data-orlen-nav=\"" + std::to_string(target.id) + "\"]";
    if (hit.rfind("the target is off screen", 0) == 0) {
        // The element is found by the attribute that carries the target's id, then centred in both
        // directions. The hit test is repeated after the wait because the earlier answer describes
        // the old scroll position.
        co_await evaluate(web,
                          "(() => { const e = document.querySelector('" + mark +
                              "'); if (e && e.scrollIntoView) e.scrollIntoView({block: 'center', inline: 'center'}); "
                              "return 'ok'; })()",
                          channel);
        co_await sleep(1.2);
        hit = co_await hitTest(web, target.id);
        note(channel + ": " + quoted(target.label, 30) + " was off screen; after scrolling it again: " + hit);
        if (hit.rfind("the target is off screen", 0) == 0) {
            note(what + "NOT PRESSED, it is outside the window and scrolling did not bring it in");
            co_return false;
        }
    } else if (hit.rfind("COVERED", 0) == 0) {
        // Sends Escape as key down and key up to the focused element, or to the body when nothing
        // has focus. The events bubble, so a handler higher in the document can close the cover.
        co_await evaluate(web, R"((() => { try {
            const at = document.activeElement || document.body;
            for (const type of ['keydown', 'keyup'])
              at.dispatchEvent(new KeyboardEvent(type, {key: 'Escape', code: 'Escape', keyCode: 27, which: 27,
                                                        bubbles: true, cancelable: true}));
            return 'sent'; } catch (e) { return 'escape failed: ' + e.message; } })())",
                          channel);
        co_await sleep(1);
        // Aims again, since closing a cover can move the focus away from the target.
        co_await services_.nav.focus(web, target.id);
        co_await sleep(0.4);
        hit = co_await hitTest(web, target.id);
        note(channel + ": " + quoted(target.label, 30) + " was covered; sent Escape; now: " + hit);
        // A press now would land on the cover (an offer, a consent button).
        if (hit.rfind("COVERED by ", 0) == 0) {
            // Drops the 11 characters of "COVERED by ", leaving only the name of what covers the
            // target for the log.
            note(what + "NOT PRESSED, still covered by " + hit.substr(11));
            co_return false;
        }
    }
    const std::string outcome = co_await services_.nav.press("select", services_.onScreen.page());
    note(what + outcome + "; under the cursor: " + hit);
    // Any answer other than "selected" counts as not pressed, though the line above has already
    // logged it.
    co_return outcome == "selected";
}

// Takes the first match in page order. The label must be a primary one and be neither refused nor
// a preview, so a trailer's play control is passed over for a later one.
std::optional<SpatialNav::Target> PlaybackSweep::playTarget(const RemoteNav::Collected& page) {
    for (const auto& item : page.items) {
        const std::string& label = item.target.label;
        if (item.actionable && RemoteNavPolicy::isPrimaryLabel(label) && !SweepSafety::refuses(label) &&
            !SweepSafety::isPreviewLabel(label))
            return item.target;
    }
    return std::nullopt;
}

MainTask<bool> PlaybackSweep::isFilmOnScreen() {
    WebKitWebView* web = services_.onScreen.page();
    if (!web) co_return false;
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    RemoteNav::Collected page = co_await services_.nav.collect(web);
    co_return page.film.has_value();
}

// Looks, then sleeps 4 s, until the deadline on the monotonic clock, which a change of wall time
// does not move. With 10 s and instant collections it looks at 0, 4 and 8.
MainTask<bool> PlaybackSweep::waitForFilm(double seconds) {
    const double deadline = services_.time->monotonic() + seconds;
    while (services_.time->monotonic() < deadline) {
        if (WebKitWebView* web = services_.onScreen.page()) {
            auto keep = GObjectRef<WebKitWebView>::retain(web);
            RemoteNav::Collected page = co_await services_.nav.collect(web);
            if (page.film) co_return true;
        }
        co_await sleep(filmStep);
    }
    // One last look catches a film that appeared during the final sleep, at 12 s in that example.
    // It also means a wait of zero or less still looks once.
    co_return co_await isFilmOnScreen();
}

// Keeps page order. Pressed cards are known by label alone, so pressing one card drops every other
// card with the same label. Unlike the Play control, a card need not be actionable to be kept.
std::vector<RemoteNavPolicy::Item> PlaybackSweep::watchable(const RemoteNav::Collected& page,
                                                             const std::set<std::string>& pressed) {
    std::vector<RemoteNavPolicy::Item> kept;
    for (const auto& item : page.items) {
        const std::string& label = item.target.label;
        if (item.kind != "content" || pressed.count(label)) continue;
        if (SweepSafety::refuses(label) || SweepSafety::isNavigationTile(label) || SweepSafety::isPreviewLabel(label))
            continue;
        // Profile management entries can be collected as content too, and pressing one would lead
        // away from the films.
        if (ProfilePicker::isAdministrative(label)) continue;
        kept.push_back(item);
    }
    return kept;
}

}  // namespace orlen::Playback
