/*
 * Turns one press of the remote into work on a web page: `press` sorts the verb, then `move`,
 * `select`, `back` or `menu` runs page scripts through `eval` and answers a note. `move` and
 * `select` read the page afresh each time; this object carries only the anchors and the select
 * counter from press to press. Page answers are read leniently, with a fallback for a missing
 * field and an empty value for an unreadable answer. Other presses can run while a script is
 * awaited, so `select` checks its counter after its waits.
 */
#include "RemoteHost/RemoteNav.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "Channels/ChannelWebView.hpp"
#include "Channels/GObjectRef.hpp"
#include "RemoteHost/RemoteNavScripts.hpp"

namespace orlen {

namespace {
using nlohmann::json;

// Here and in the readers below, a value of the wrong type counts as missing, since json's `get`
// would throw on it.
double num(const json& o, const char* key, double fallback = 0) {
    auto it = o.find(key);
    return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}
bool flag(const json& o, const char* key, bool fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
std::string text(const json& o, const char* key, const std::string& fallback = "") {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : fallback;
}
std::optional<HoverAim::Rect> rect(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_object()) return std::nullopt;
    return HoverAim::Rect{num(*it, "x"), num(*it, "y"), num(*it, "w"), num(*it, "h")};
}
// An unknown word, or the empty text of a missing field, becomes `noSize`.
HoverAim::Hit hit(const std::string& word, const std::string& what) {
    if (word == "target") return HoverAim::Hit::target();
    if (word == "inside") return HoverAim::Hit::insideTarget(what);
    if (word == "around") return HoverAim::Hit::aroundTarget(what);
    if (word == "other") return HoverAim::Hit::other(what);
    if (word == "nothing") return HoverAim::Hit::nothing();
    return HoverAim::Hit::noSize();
}
std::optional<json> object(std::string_view textValue) {
    // With exceptions off, bad text parses to a discarded value, so answers such as "none" or an
    // empty text end as nullopt.
    json j = json::parse(textValue, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}
// The first `n` characters (code points) of a UTF-8 text.
std::string prefix(const std::string& s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of the character: "é" starts with 0xC3 and moves `i` by
        // two for one count. A sequence cut short at the end can carry `i` past the text, hence
        // the `min` below.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return s.substr(0, std::min(i, s.size()));
}
// The steady clock keeps the deadline in `select` unmoved when the wall clock is set.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RemoteNav::RemoteNav(PagePointer& pointer, Hooks hooks) : pointer_(pointer), hooks_(std::move(hooks)) {}

void RemoteNav::log(const std::string& line) const {
    if (hooks_.log) hooks_.log(line);
}

void RemoteNav::forgetAnchors() {
    anchorX_.reset();
    anchorY_.reset();
}

std::string RemoteNav::seconds(double value) {
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    std::string s(buf, end);
    // `to_chars` writes 1.0 as "1", so ".0" is added; 2.5 already has its point and stays.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

RemoteNav::Collected RemoteNav::readCollected(std::string_view answer) {
    Collected c;
    auto j = object(answer);
    if (!j) return {};
    auto targets = j->find("targets");
    if (targets == j->end() || !targets->is_array()) return {};
    // One target that is not an object voids the whole answer before anything is gathered, while
    // an object without a numeric id is merely skipped below.
    for (const json& t : *targets)
        if (!t.is_object()) return {};
    for (const json& t : *targets) {
        auto id = t.find("id");
        if (id == t.end() || !id->is_number()) continue;
        RemoteNavPolicy::Item item;
        item.target = {int(id->get<double>()), num(t, "x"), num(t, "y"), num(t, "w"), num(t, "h"), text(t, "label")};
        item.kind = text(t, "kind", "other");
        item.actionable = flag(t, "act", false);
        item.row = text(t, "row");
        c.kinds[item.target.id] = item.kind;
        c.targets.push_back(item.target);
        c.items.push_back(std::move(item));
    }
    std::vector<RemoteNavPolicy::Video> videos;
    if (auto v = j->find("videos"); v != j->end() && v->is_array()) {
        for (const json& o : *v) {
            if (!o.is_object()) continue;
            RemoteNavPolicy::Video video;
            video.x = num(o, "x"), video.y = num(o, "y"), video.w = num(o, "w"), video.h = num(o, "h");
            video.viewportShare = num(o, "share");
            video.fullscreen = flag(o, "fs", false);
            video.paused = flag(o, "paused", true);
            video.ended = flag(o, "ended", false);
            video.muted = flag(o, "muted", false);
            video.readyState = int(num(o, "ready"));
            videos.push_back(video);
        }
    }
    // Without a ringed element `currentID` stays -1, which `select` reads as nothing selected and
    // `move` as a ring yet to be placed.
    if (auto cur = j->find("current"); cur != j->end() && cur->is_number()) c.currentID = int(cur->get<double>());
    c.viewportWidth = num(*j, "vw");
    c.film = RemoteNavPolicy::filmVideo(videos, c.items);
    return c;
}

std::optional<RemoteNav::Boxes> RemoteNav::readBoxes(std::string_view answer) {
    auto j = object(answer);
    if (!j) return std::nullopt;
    Boxes b;
    b.target = rect(*j, "t");
    b.anchor = rect(*j, "a");
    b.alt = rect(*j, "alt");
    b.altName = text(*j, "altname");
    b.viewport = {0, 0, num(*j, "vw"), num(*j, "vh")};
    b.hit = hit(text(*j, "hit"), text(*j, "what"));
    b.anchorHit = hit(text(*j, "ahit"), text(*j, "awhat"));
    b.label = text(*j, "label");
    b.navID = text(*j, "navid", "?");
    b.markers = (long long)num(*j, "markers", -1);
    return b;
}

MainTask<std::optional<std::string>> RemoteNav::eval(WebKitWebView* web, std::string script) {
    // The view is held for as long as this coroutine lives, because the callback below captures
    // the bare pointer and the page may be closed during the wait.
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    const double limit = hooks_.scriptTimeout;
    const std::string late = "remote nav: the page did not answer within " + seconds(limit) + " s";
    // Copied so that the time-out callback does not reach through `this`.
    auto log = hooks_.log;
    // The waiter is built apart from the co_await: g++ 12 mishandles
    // temporaries with destructors inside an awaited expression.
    auto answer = awaitCallback<std::optional<std::string>>(
        limit,
        [web, script = std::move(script)](auto resume) {
            ChannelWebView::evaluate(web, script, [resume](const ChannelWebView::ScriptAnswer& a) { resume(a.string()); });
        },
        std::nullopt, [log, late] {
            if (log) log(late);
        });
    std::optional<std::string> text = co_await answer;
    co_return text;
}

MainTask<RemoteNav::Collected> RemoteNav::collect(WebKitWebView* web) {
    auto answer = co_await eval(web, RemoteNavScripts::text(RemoteNavScripts::collect));
    // A time-out is read as an empty text and gives an empty `Collected`, so a silent page looks
    // like one with no targets, no film and nothing ringed.
    co_return readCollected(answer.value_or(""));
}

MainTask<bool> RemoteNav::focus(WebKitWebView* web, int id) {
    auto answer = co_await eval(web, RemoteNavScripts::focusFor(id));
    // Only an answer that opens like an object counts as success; other text or a time-out is
    // false.
    co_return answer && answer->starts_with("{");
}

MainTask<std::optional<RemoteNav::Boxes>> RemoteNav::boxes(WebKitWebView* web, int id, bool withHitTest) {
    auto answer = co_await eval(web, RemoteNavScripts::boxesFor(id, withHitTest));
    co_return readBoxes(answer.value_or("none"));
}

MainTask<std::string> RemoteNav::press(std::string verb, WebKitWebView* web) {
    if (!web) co_return "no page";
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    // Back and Menu branch off before the trigger is cleared, so what the page remembers of an
    // opened menu is still there for them. An unknown verb also returns before any script has run.
    if (verb == "back") co_return co_await back(web);
    if (verb == "menu") co_return co_await menu(web);
    auto direction = SpatialNav::direction(verb);
    if (verb != "select" && !direction) co_return "unknown direction";
    // A select or a move forgets the menu the remote opened.
    co_await eval(web, RemoteNavScripts::text(RemoteNavScripts::clearTrigger));
    if (verb == "select") co_return co_await select(web);
    co_return co_await move(web, *direction, verb);
}

MainTask<std::string> RemoteNav::back(WebKitWebView* web) {
    auto answer = co_await eval(web, RemoteNavScripts::text(RemoteNavScripts::back));
    // The page gets the first say; the view's history is used only when the script answers "none"
    // or does not answer in time.
    if (answer && *answer != "none") co_return *answer;
    if (webkit_web_view_can_go_back(web)) {
        webkit_web_view_go_back(web);
        co_return "back";
    }
    co_return "nowhere";
}

MainTask<std::string> RemoteNav::menu(WebKitWebView* web) {
    auto answer = co_await eval(web, RemoteNavScripts::text(RemoteNavScripts::menuTarget));
    const std::string said = answer.value_or("none");
    // The click needs both coordinates as numbers. An answer of {"x":40,"y":60,"label":"More"}
    // clicks at 40, 60 and gives "opened More"; one without a label gives "opened the menu".
    if (auto j = object(said); j && j->contains("x") && (*j)["x"].is_number() && j->contains("y") &&
                               (*j)["y"].is_number()) {
        co_await pointer_.click(web, (*j)["x"].get<double>(), (*j)["y"].get<double>());
        auto label = j->find("label");
        co_return "opened " + (label != j->end() && label->is_string() ? label->get<std::string>() : "the menu");
    }
    if (said == "nothing selected") co_return "pick something first, then Menu";
    co_return "no menu for this item";
}

MainTask<std::string> RemoteNav::move(WebKitWebView* web, SpatialNav::Direction direction, std::string verb) {
    Collected page = co_await collect(web);
    if (page.film) {
        const auto& f = *page.film;
        log("remote nav: page reads as a film (video " + std::to_string(int(f.viewportShare * 100)) +
            "% of the window" + (f.fullscreen ? ", full screen" : "") + (f.muted ? ", muted" : "") + ")");
        co_await eval(web, RemoteNavScripts::text(RemoteNavScripts::hideRing));
        if (SpatialNav::isVertical(direction)) co_return "the film is playing; Back or Menu to leave it";
        std::vector<int> steps = hooks_.seekSteps ? hooks_.seekSteps() : std::vector<int>{};
        // The first configured step is used, or 10 seconds when there is none: steps of 5 and 30
        // make Left seek by -5.
        const long long s = steps.empty() ? 10 : steps.front();
        const bool right = direction == SpatialNav::Direction::right;
        co_await eval(web, RemoteNavScripts::seek(right ? s : -s, right));
        co_return std::string("skipped ") + (right ? "ahead" : "back");
    }
    const std::vector<SpatialNav::Target> pool = RemoteNavPolicy::pool(page.items, page.viewportWidth);
    if (pool.empty()) co_return "nothing on this page to select";
    std::optional<SpatialNav::Target> current;
    // Looked up among all targets and not just the pool, so a ringed element that the pool leaves
    // out still serves as the starting point.
    for (const auto& t : page.targets)
        if (t.id == page.currentID) {
            current = t;
            break;
        }
    std::optional<SpatialNav::Target> next;
    if (current) {
        const bool vertical = SpatialNav::isVertical(direction);
        next = SpatialNav::next(current, direction, pool, vertical ? anchorX_ : anchorY_);
    } else {
        // The hook takes full items while the pool holds bare targets, so the pool's ids are
        // matched back to the page's items.
        std::set<int> inPool;
        for (const auto& t : pool) inPool.insert(t.id);
        std::vector<RemoteNavPolicy::Item> candidates;
        for (const auto& item : page.items)
            if (inPool.count(item.target.id)) candidates.push_back(item);
        if (hooks_.firstStop) next = hooks_.firstStop(candidates);
        if (!next) next = SpatialNav::next(std::nullopt, direction, pool, std::nullopt);
    }
    if (!next) co_return "nothing " + verb + " of here";
    // A vertical move keeps the old column. From a centre x of 100, Down onto a wide element
    // centred at 400 leaves `anchorX_` at 100, so the next Down still follows that column. A
    // sideways move or a first stop sets both anchors.
    if (!current || !SpatialNav::isVertical(direction)) anchorX_ = next->midX();
    anchorY_ = next->midY();
    co_await eval(web, RemoteNavScripts::focusFor(next->id));
    std::string kind = "?";
    bool actionable = true;
    for (const auto& item : page.items)
        if (item.target.id == next->id) {
            kind = item.kind;
            actionable = item.actionable;
            break;
        }
    log("remote nav: " + verb + " landed on " + kind + (actionable ? "" : " (not pressable)") + ", pool " +
        std::to_string(pool.size()) + " of " + std::to_string(page.targets.size()));
    co_return next->label.empty() ? "moved " + verb : next->label;
}

MainTask<std::string> RemoteNav::select(WebKitWebView* web) {
    Collected page = co_await collect(web);
    // On a film, select plays or pauses only while nothing is ringed; with a ring on the page it
    // presses the ringed element instead.
    if (page.film && page.currentID < 0) {
        co_await eval(web, RemoteNavScripts::playPause);
        co_return "play/pause";
    }
    if (page.currentID < 0) co_return "nothing selected yet";
    // The number marks this select as the newest. An older one still waiting finds a different
    // number and gives up, so two quick presses do not both click. Selects that returned above
    // leave the counter alone.
    const long long generation = ++selectGeneration_;
    const int id = page.currentID;
    if (!(co_await focus(web, id))) co_return "could not aim at the selection";
    std::optional<Boxes> b = co_await boxes(web, id, true);
    // A failed measurement leaves this false, but then there is no point to hover at, and the
    // press ends below at the check of `b`.
    const bool noHover = b && !HoverAim::needsHover(b->target, b->hit);
    if (!noHover) {
        std::optional<HoverAim::Point> point;
        if (b) point = HoverAim::hoverPoint(b->target, b->anchor, b->viewport);
        if (point && co_await pointer_.hover(web, point->x, point->y)) {
            // Hovering can make the page move or paint things, so the element is measured about
            // every 0.06 s, at most some twelve times, until `settled` accepts two successive
            // measurements or the time is up.
            const double deadline = now() + 0.72;
            std::optional<HoverAim::Rect> previous;
            while (now() < deadline) {
                co_await MainTask<>::sleep(0.06);
                if (selectGeneration_ != generation) co_return "overtaken by the next press";
                std::optional<Boxes> n = co_await boxes(web, id, false);
                std::optional<HoverAim::Rect> measured = n ? n->target : std::nullopt;
                if (HoverAim::settled(measured, previous)) break;
                previous = measured;
            }
            // The rounds above skip the hit test, so it is made once more here: the first one
            // tells only what lay at the element before the hover.
            b = co_await boxes(web, id, true);
        }
    }
    // Asked again because the measurement just made was also a wait in which another select may
    // have started.
    if (selectGeneration_ != generation) co_return "overtaken by the next press";
    if (!b) co_return "could not aim at the selection";
    const HoverAim::Aim aim =
        HoverAim::resolve(b->target, b->anchor, b->hit, b->anchorHit, b->alt, b->altName, b->label);
    // The label is cut by characters and not bytes, so the log line gets no broken UTF-8 sequence.
    log("remote nav: select asked for id " + std::to_string(id) + ", the page answered with data-orlen-nav=" +
        b->navID + " labelled \"" + prefix(b->label, 40) + "\", " + std::to_string(b->markers) +
        " ring marker(s) on the page");
    if (!aim.click) {
        log("remote nav: " + aim.note);
        co_return aim.note;
    }
    if (!(co_await pointer_.click(web, aim.x, aim.y))) {
        log("remote nav: " + aim.note + ", but the click did not reach the page");
        co_return "the click did not reach the page";
    }
    log("remote nav: " + aim.note);
    // The plain "selected" is kept for a hit on the element itself; otherwise the phone gets the
    // note of what was aimed at.
    co_return HoverAim::reachedTarget(b->hit) ? "selected" : aim.note;
}

}  // namespace orlen
