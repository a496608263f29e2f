/*
 * Measures whether channels play on an external and on the built-in display, one leg at a time.
 * run picks the screens and makes the plan; step takes the next entry and places the window;
 * runLeg opens the channel and takes two samples of the same page some seconds apart; finish turns
 * their difference in frames and play time into a verdict. legDone stores the leg, rewrites the
 * report and calls step again until the plan is empty. Timers and script answers keep the leg
 * alive but hold the probe weakly, so the probe must be owned by a shared_ptr before run is
 * called.
 */
#include "Television/ExtDisplayProbe.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <gtk/gtk.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Television/WindowPlacement.hpp"

namespace orlen {

// Silences the video elements found in the document, by both the muted flag and the volume, and
// returns how many there were.
const char* const ExtDisplayProbe::muteScript =
    "(function(){var a=document.querySelectorAll('video');for(var i=0;i<a.length;i++){a[i].muted=true;a[i].volume=0;}"
    "return a.length})()";

// Returns JSON text with two members: `e`, the media error of the first video element, and `t`,
// the visible texts of elements marked as errors. A text already contained in `t` is skipped, so
// an element and its child that both say "Oops" give "Oops | " once. Line breaks become a space,
// and the collected text is cut at 300.
const char* const ExtDisplayProbe::pageErrorScript =
    "(function(){var e='';var v=document.querySelector('video');"
    "if(v&&v.error){e='code='+v.error.code+' '+(v.error.message||'');}"
    "var t='';var n=document.querySelectorAll('[data-uia*=\"error\"],[class*=\"error\"],[class*=\"Error\"],"
    "[data-testid*=\"error\"],[role=\"alert\"]');"
    "for(var i=0;i<n.length&&t.length<300;i++){var s=(n[i].innerText||'').trim();"
    "if(!s||t.indexOf(s)>=0)continue;t+=s.replace(/\\s*[\\r\\n]+\\s*/g,' ')+' | ';}"
    "return JSON.stringify({e:e,t:t.slice(0,300)});})()";

namespace {

using json = nlohmann::json;

// The first `count` characters of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never
        // falls inside one. With a count of 2, "aéb" is four bytes: `a` and `é` are counted, and
        // at `b` the first three bytes are returned.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}

bool flag(const json& o, const char* key, bool fallback) {
    auto it = o.find(key);
    // A member of another type counts as missing, so page data of the wrong kind gives the
    // fallback and does not throw.
    return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

double number(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    double v = it->get<double>();
    // Infinity and NaN become 0, which keeps them out of the later subtractions.
    return std::isfinite(v) ? v : 0;
}

long long whole(const json& o, const char* key) {
    double v = number(o, key);
    // Converting a double outside the range of long long is undefined. The bound lies a little
    // inside that range, which ends near 9.22e18; anything beyond it counts as 0, and a fraction
    // is cut off.
    if (v >= 9.0e18 || v <= -9.0e18) return 0;
    return static_cast<long long>(v);
}

std::string textOf(const json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<json> object(const ChannelWebView::ScriptAnswer& answer, std::size_t cap) {
    auto text = answer.string();
    // The size is checked before parsing, so an oversized answer from a page costs no parsing
    // work.
    if (!text || text->size() > cap) return std::nullopt;
    // With exceptions turned off, text that is not JSON comes back as a discarded value; arrays
    // and plain values are turned away as well, because the readers look members up by name.
    auto value = json::parse(*text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

std::string fixed1(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

}  // namespace

bool ExtDisplayProbe::writeReport(const std::filesystem::path& path, const std::string& text) {
    AtomicFile::Options options;
    // The report holds page addresses and titles, so only the owner may read or write it.
    options.mode = 0600;
    options.durable = false;
    // replace answers with a value when it failed, so an empty answer is the success.
    return !AtomicFile::replace(path, text, options).has_value();
}

std::string ExtDisplayProbe::Screen::describes() const {
    return name + " " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " " +
           (builtin ? "BUILT-IN" : "EXTERNAL");
}

// Splits at commas, then at the first "@" after the leading ones. "a@b:c,@d,,@" gives channel `a`
// with address "b:c" and channel `d` without one; the empty item and the lone "@" are dropped. An
// address that fails the scheme test is left out, but its channel is still a target. An address
// cannot contain a comma.
std::vector<ExtDisplayProbe::Target> ExtDisplayProbe::parseList(const std::string& list) {
    std::vector<Target> targets;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Going one past the end stops the loop after the last item. A trailing comma leaves
        // `start` equal to the size, which gives one more, empty item that is skipped.
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        // Leading "@" are skipped; an item of nothing else names no channel.
        std::size_t from = item.find_first_not_of('@');
        if (item.empty() || from == std::string::npos) continue;
        std::size_t at = item.find('@', from);
        Target t;
        t.channel = item.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (at != std::string::npos) {
            std::string address = item.substr(at + 1);
            // Only an address with a scheme and something after it is one.
            std::size_t colon = address.find(':');
            // A scheme starts with a letter and continues with letters, digits, "+", "-" or ".";
            // it must be followed by at least one character, and white space anywhere rejects the
            // address.
            bool scheme = colon != std::string::npos && colon > 0 && colon + 1 < address.size() &&
                          std::isalpha(static_cast<unsigned char>(address[0])) &&
                          std::all_of(address.begin(), address.begin() + static_cast<long>(colon), [](char c) {
                              return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                          }) &&
                          address.find_first_of(" \t\r\n") == std::string::npos;
            if (scheme) t.url = address;
        }
        targets.push_back(std::move(t));
    }
    return targets;
}

// All external legs come before the built-in ones. Targets `a` and `b` with an external display
// give a and b on it, then a and b on the built-in one: four entries, or two without that display.
std::vector<ExtDisplayProbe::PlanEntry> ExtDisplayProbe::plan(const std::vector<Target>& targets,
                                                              const Screen& builtin,
                                                              const std::optional<Screen>& external) {
    std::vector<PlanEntry> entries;
    if (external)
        for (const auto& t : targets) entries.push_back({t.channel, t.url, external->id, false});
    for (const auto& t : targets) entries.push_back({t.channel, t.url, builtin.id, true});
    return entries;
}

// Puts the window at the right edge with a margin of 20, and 60 below the top. On a screen of 1920
// × 1080 at the origin a width of 1280 gives 1280 × 720 at (620, 60). Width and height are limited
// separately, so on 1280 × 720 the result is 1240 × 640 and no longer 16:9.
ScreenRect ExtDisplayProbe::placement(const ScreenRect& screen, double w) {
    double width = std::min(static_cast<double>(screen.width - 40), w);
    double height = std::min(static_cast<double>(screen.height - 80), w * 9 / 16);
    int wi = static_cast<int>(width), hi = static_cast<int>(height);
    return {screen.x + screen.width - wi - 20, screen.y + 60, wi, hi};
}

// False means that the probe script gave no usable object: the note then says why and the other
// fields stay as they were. On success, missing members take their fallbacks, so a page that does
// not report `paused` counts as paused.
bool ExtDisplayProbe::readProbe(Sample& s, const ChannelWebView::ScriptAnswer& answer) {
    if (!answer.error.empty()) {
        s.note = "probe error: " + answer.error;
        return false;
    }
    auto o = object(answer, probeAnswerCap);
    if (!o) {
        s.note = "key layer not present";
        return false;
    }
    s.video = flag(*o, "video", false);
    s.keys = flag(*o, "keys", false);
    s.paused = flag(*o, "paused", true);
    s.frames = whole(*o, "frames");
    s.w = whole(*o, "w");
    s.h = whole(*o, "h");
    s.ready = whole(*o, "ready");
    s.t = number(*o, "t");
    s.url = firstCharacters(textOf(*o, "url"), 120);
    s.title = textOf(*o, "title");
    return true;
}

void ExtDisplayProbe::readPageErrors(Sample& s, const ChannelWebView::ScriptAnswer& answer) {
    auto o = object(answer, probeAnswerCap);
    // Page errors are an extra: without a readable answer the sample stays valid and these two
    // fields are left unchanged.
    if (!o) return;
    s.mediaError = textOf(*o, "e");
    s.onPageError = textOf(*o, "t");
}

void ExtDisplayProbe::finish(Leg& leg, bool stillPlaced) {
    // The window has to be on the intended screen at the start of the leg and at its end; one that
    // moved away between them does not count as placed.
    leg.placed = leg.placed && stillPlaced;
    // A frame counter that went down counts as no progress. The play time is not limited in this
    // way and can be negative. From 100 frames at 10.0 s to 220 at 14.0 s the deltas are 120 and
    // 4.0.
    leg.frameDelta = std::max(0LL, leg.second.frames - leg.first.frames);
    leg.timeDelta = leg.second.t - leg.first.t;
    // The verdict takes an int; limiting the count first keeps the conversion in range.
    auto frames = static_cast<int>(std::min<long long>(leg.frameDelta, 1'000'000'000));
    leg.verdict = DisplayVerdict::rawValue(DisplayVerdict::read(
        leg.placed, leg.first.visible && leg.second.visible, leg.second.video, frames, leg.timeDelta));
}

// A verdict text that DisplayVerdict does not recognise is summarised as notPlaced, so a leg that
// never reached finish still has a row.
DisplayVerdict::LegRow ExtDisplayProbe::row(const Leg& leg) {
    return {leg.channel, leg.screen == "external", leg.second.keys,
            DisplayVerdict::reading(leg.verdict).value_or(DisplayVerdict::Reading::notPlaced)};
}

json ExtDisplayProbe::legObject(const Leg& leg) {
    // Page details come from the second, later sample. A leg that ended early wrote its reason
    // into the first one, which is why the note falls back to it.
    const Sample& s = leg.second;
    return json{{"channel", leg.channel},
                {"screen", leg.screen},
                {"verdict", leg.verdict},
                {"placed", leg.placed},
                {"visible", leg.first.visible && leg.second.visible},
                {"drm", s.keys},
                {"onScreen", s.onScreen},
                {"frameDelta", leg.frameDelta},
                {"timeDelta", leg.timeDelta},
                {"size", std::to_string(s.w) + "x" + std::to_string(s.h)},
                {"ready", s.ready},
                {"play", leg.play},
                {"tileDrifted", leg.tileDrifted},
                {"url", s.url},
                {"title", s.title},
                {"mediaError", s.mediaError},
                {"onPageError", s.onPageError},
                {"note", s.note.empty() ? leg.first.note : s.note}};
}

json ExtDisplayProbe::report(bool done, const std::vector<Screen>& screens, const Screen& builtin,
                             const std::optional<Screen>& external, std::size_t targets,
                             const std::vector<Leg>& legs) {
    std::vector<DisplayVerdict::LegRow> rows;
    json legObjects = json::array();
    for (const auto& l : legs) {
        rows.push_back(row(l));
        legObjects.push_back(legObject(l));
    }
    json conclusions = json::array();
    for (const auto& c : DisplayVerdict::summarise(rows))
        conclusions.push_back(json{{"channel", c.channel}, {"conclusion", c.conclusion}});
    json names = json::array();
    for (const auto& s : screens) names.push_back(s.describes());
    return json{{"state", done ? "done" : "partial"},
                {"legsPlanned", targets * (external ? 2 : 1)},
                {"legsRun", legs.size()},
                {"screens", names},
                {"scope", external ? DisplayVerdict::scope(external->name) : std::string(noExternalScope)},
                {"conclusions", conclusions},
                {"external", external ? external->describes() : std::string("NONE ATTACHED")},
                {"builtin", builtin.describes()},
                {"legs", legObjects}};
}

json ExtDisplayProbe::shortReport(const std::vector<Screen>& screens) {
    json names = json::array();
    for (const auto& s : screens) names.push_back(s.describes());
    return json{{"state", "NOT MEASURED"}, {"why", "no built-in display"}, {"screens", names}};
}

std::string ExtDisplayProbe::text(const json& report) {
    // Objects keep their members sorted by key; page texts that are not
    // UTF-8 are written with replacement characters.
    return report.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<ExtDisplayProbe::Screen> ExtDisplayProbe::screens(const DisplayRoster& roster) {
    std::vector<Screen> out;
    for (const auto& e : roster.read()) out.push_back({e.id, e.builtin, e.frame, e.name});
    return out;
}

std::function<bool(const std::string&, const std::optional<std::string>&)> ExtDisplayProbe::opener(
    ChannelState& state, const Defaults& defaults) {
    // Both references are captured, so the state and the defaults must outlive the returned
    // function.
    return [&state, &defaults](const std::string& id, const std::optional<std::string>& url) {
        auto channel = ChannelCatalog::channel(id, defaults);
        if (!channel) return false;
        // Set before open, so that the address is in place when the channel opens.
        if (url) state.pendingURL = *url;
        state.open(*channel);
        return true;
    };
}

// One leg in progress: the record, its plan entry, the page remembered at
// 2.5 s and whether it ended.
struct ExtDisplayProbe::LegRun {
    Leg leg;
    PlanEntry entry;
    GtkWindow* window = nullptr;
    // Borrowed from the host; the leg neither owns the page nor keeps it alive.
    WebKitWebView* remembered = nullptr;
    bool rememberedAny = false;
    // Set once by legDone. Timers and script answers that arrive later check it, so they cannot
    // change a leg that has already been reported.
    bool ended = false;
    std::vector<MainQueue::Timer> timers;
};

// Fills the host functions left empty with GTK and log defaults. The current page and the time
// line have no default and are refused at once, while `window`, `open` and `press` may stay empty
// and are checked where they are used.
ExtDisplayProbe::ExtDisplayProbe(Host host, Settings settings) : host_(std::move(host)), settings_(settings) {
    if (!host_.log) host_.log = [](const std::string& line) { Log::line(line); };
    if (!host_.currentPage) throw std::invalid_argument("ExtDisplayProbe: no currentPage (the channel page on screen)");
    if (!host_.time) throw std::invalid_argument("ExtDisplayProbe: no time line (the root passes its own)");
    if (!host_.evaluate) host_.evaluate = &ChannelWebView::evaluate;
    if (!host_.visible) host_.visible = [](GtkWindow* w) {
        if (!gtk_widget_get_mapped(GTK_WIDGET(w))) return false;
        GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(w));
        // Asks for more than being mapped: a minimised window is not visible. A surface that is
        // missing or not a toplevel has no such state and counts as visible.
        return !(s && GDK_IS_TOPLEVEL(s) && (gdk_toplevel_get_state(GDK_TOPLEVEL(s)) & GDK_TOPLEVEL_STATE_MINIMIZED));
    };
    if (!host_.place) host_.place = [](GtkWindow* w, const ScreenRect& f) {
        // X11: moved, sized and raised, the focus left where it is; elsewhere
        // the window can only be sized.
        if (gtk_window_is_fullscreen(w)) gtk_window_unfullscreen(w);
        if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
        gtk_window_set_default_size(w, f.width, f.height);
        if (WindowPlacement::x11()) {
            WindowPlacement::moveResize(w, f);
            WindowPlacement::raise(w);
        }
    };
    if (!host_.screenOf) host_.screenOf = [this](GtkWindow* w) -> std::optional<std::uint32_t> {
        if (!gtk_widget_get_mapped(GTK_WIDGET(w))) return std::nullopt;
        ScreenRect f = WindowPlacement::frame(w);
        // The centre decides which screen a window is on. The far edges are excluded, so a point
        // on the border of two neighbours belongs to one: a window at x 1800 and 400 wide has its
        // centre at 2000, on the screen that starts at 1920.
        int cx = f.x + f.width / 2, cy = f.y + f.height / 2;
        for (const auto& s : host_.screens())
            if (cx >= s.frame.x && cx < s.frame.x + s.frame.width && cy >= s.frame.y &&
                cy < s.frame.y + s.frame.height)
                return s.id;
        return std::nullopt;
    };
}

ExtDisplayProbe::~ExtDisplayProbe() {
    // Stops the waits made through after(). A leg's own timers are not in this list; they find the
    // weak pointer empty and do nothing.
    for (auto& t : timers_) t.cancel();
}

void ExtDisplayProbe::log(const std::string& line) const { host_.log(line); }

void ExtDisplayProbe::after(double seconds, std::function<void()> fn) {
    // Timers that have fired are dropped before a new one is added, so the list does not grow with
    // the number of legs.
    std::erase_if(timers_, [](const MainQueue::Timer& t) { return !t.active(); });
    timers_.push_back(host_.time->after(seconds, std::move(fn)));
}

void ExtDisplayProbe::run(const std::string& list) {
    // A probe runs once; a second call is ignored, even after the first has finished.
    if (started_) return;
    started_ = true;
    screens_ = host_.screens();
    auto builtin = std::find_if(screens_.begin(), screens_.end(), [](const Screen& s) { return s.builtin; });
    // Without a built-in display there is nothing to compare with, so a short report is written
    // and no leg is run.
    if (builtin == screens_.end()) {
        writeReport(reportPath(), text(shortReport(screens_)));
        log(host_.tag + ": NOT MEASURED (no built-in display)");
        finished_ = true;
        return;
    }
    builtin_ = *builtin;
    // The first display that is not built in is used; further ones are listed in the report but
    // not measured.
    auto external = std::find_if(screens_.begin(), screens_.end(), [](const Screen& s) { return !s.builtin; });
    if (external != screens_.end()) external_ = *external;
    else
        log(host_.tag +
            ": no external display attached; running the BUILT-IN legs only (they answer whether protected content "
            "is reached at all, never whether it survives a display)");
    targets_ = parseList(list);
    plan_ = plan(targets_, builtin_, external_);

    // The instance's life limit does not wait for the run: say so at once
    // when the plan cannot fit in it.
    double planned = static_cast<double>(plan_.size()) * settings_.legSeconds();
    if (host_.lifeLeft && planned > *host_.lifeLeft) {
        // With 8 legs of 30 s, a limit of 120 s and 100 s left, 3 whole legs fit. 20 s are spent
        // and 240 s planned, so with a margin of 10 s the advice is 270 s. This is a warning only:
        // the run starts anyway.
        auto fit = static_cast<long>(std::max(0.0, std::floor(*host_.lifeLeft / settings_.legSeconds())));
        auto spent = std::max(0.0, (host_.lifeLimit ? *host_.lifeLimit : *host_.lifeLeft) - *host_.lifeLeft);
        auto needed = static_cast<long>(std::ceil(spent + planned + 10));
        log(host_.tag + ": the life limit ends this run after about " + std::to_string(fit) + " of " +
            std::to_string(plan_.size()) + " legs; set ORLEN_MAXLIFE to at least " + std::to_string(needed) + " s");
    }
    step();
}

void ExtDisplayProbe::step() {
    if (plan_.empty()) {
        // The final report is written before finished_ is set, so an observer of finished_ does
        // not look at the file too early.
        publish(true);
        finished_ = true;
        log(host_.tag + ": done, " + std::to_string(legs_.size()) + " legs -> " + reportPath().string());
        return;
    }
    // Shared, because timers and script answers go on using the leg long after this function has
    // returned.
    auto leg = std::make_shared<LegRun>();
    leg->entry = plan_.front();
    plan_.erase(plan_.begin());
    leg->leg.channel = leg->entry.channel;
    leg->leg.screen = leg->entry.wantBuiltin ? "builtin" : "external";

    std::optional<Screen> screen;
    // The screens are read afresh for the leg, since a display may have been unplugged after the
    // plan was made.
    for (const auto& s : host_.screens())
        if (s.id == leg->entry.screen) screen = s;
    leg->window = host_.window ? host_.window() : nullptr;
    if (!screen || !leg->window) {
        leg->leg.first.note = "no window or screen";
        // A leg that cannot start is still recorded with its note, and legDone moves on to the
        // next entry.
        legDone(leg);
        return;
    }
    host_.place(leg->window, placement(screen->frame, settings_.width));
    std::weak_ptr<ExtDisplayProbe> self = weak_from_this();
    // The window system moves the window in its own time; runLeg looks at where it ended up after
    // this second.
    after(1, [self, leg] {
        if (auto p = self.lock()) p->runLeg(leg->entry, leg);
    });
}

void ExtDisplayProbe::runLeg(const PlanEntry& entry, std::shared_ptr<LegRun> leg) {
    // No known screen compares unequal to the planned one, so it counts as not placed. The leg
    // still runs, and finish lets the verdict take this into account.
    leg->leg.placed = host_.screenOf(leg->window) == entry.screen;
    if (!host_.open || !host_.open(entry.channel, entry.url)) {
        leg->leg.first.note = "no such channel: " + entry.channel;
        legDone(leg);
        return;
    }
    std::weak_ptr<ExtDisplayProbe> self = weak_from_this();
    // Schedules a step of this leg, counted from now. The step runs only while the probe exists
    // and the leg has not ended; `this` is used for the scheduling alone, not inside the timer.
    auto at = [this, self, leg](double seconds, std::function<void(ExtDisplayProbe&)> fn) {
        leg->timers.push_back(host_.time->after(seconds, [self, leg, fn = std::move(fn)] {
            auto p = self.lock();
            if (p && !leg->ended) fn(*p);
        }));
    };
    // Remembers the page that belongs to this leg, so the samples follow it even if another page
    // comes on screen later.
    at(2.5, [leg](ExtDisplayProbe& p) {
        leg->remembered = p.host_.currentPage();
        leg->rememberedAny = leg->remembered != nullptr;
    });
    // The Play step comes before the first sample even with a short settle,
    // so that it never presses in a later leg's page.
    if (settings_.play) at(std::min(10.0, settings_.settle), [leg](ExtDisplayProbe& p) { p.playStep(leg); });
    at(settings_.settle, [leg](ExtDisplayProbe& p) {
        WebKitWebView* now = p.host_.currentPage();
        // Both samples read this one page, since frame counts from two pages could not be
        // subtracted. Drift is recorded only when a page was remembered; otherwise the current
        // page is used and there is nothing to compare it with.
        WebKitWebView* page = leg->remembered ? leg->remembered : now;
        leg->leg.tileDrifted = leg->rememberedAny && now != leg->remembered;
        std::weak_ptr<ExtDisplayProbe> self = p.weak_from_this();
        p.sample(leg->window, page, [self, leg, page](Sample first) {
            auto q = self.lock();
            if (!q || leg->ended) return;
            leg->leg.first = std::move(first);
            // The gap begins when the first sample is complete, so the time its scripts took does
            // not shorten it.
            leg->timers.push_back(q->host_.time->after(q->settings_.sampleGap, [self, leg, page] {
                auto r = self.lock();
                if (!r || leg->ended) return;
                r->sample(leg->window, page, [self, leg](Sample second) {
                    auto s = self.lock();
                    if (!s || leg->ended) return;
                    leg->leg.second = std::move(second);
                    // The second check of the screen, after the last script answer; finish
                    // combines it with the one made at the start.
                    finish(leg->leg, s->host_.screenOf(leg->window) == leg->entry.screen);
                    s->legDone(leg);
                });
            }));
        });
    });
}

void ExtDisplayProbe::playStep(std::shared_ptr<LegRun> leg) {
    WebKitWebView* page = leg->remembered ? leg->remembered : host_.currentPage();
    if (!page) return;
    std::weak_ptr<ExtDisplayProbe> self = weak_from_this();
    evaluate(page, probeScript, [self, leg, page](std::optional<ChannelWebView::ScriptAnswer> answer) {
        auto p = self.lock();
        if (!p || leg->ended) return;
        // A timeout, an error or unreadable text leaves no object. Then neither test below holds
        // and the press goes ahead: it is skipped only when the page is known to be playing.
        std::optional<json> o = answer ? object(*answer, probeAnswerCap) : std::nullopt;
        // The member must be present and a real boolean; a missing one is neither true nor false
        // here.
        auto isTrue = [&](const char* key) { return o && o->contains(key) && (*o)[key] == true; };
        auto isFalse = [&](const char* key) { return o && o->contains(key) && (*o)[key] == false; };
        const std::string channel = leg->leg.channel;
        if (isTrue("video") && isFalse("paused")) {
            leg->leg.play = "not needed, it was already playing";
            p->log(p->host_.tag + " " + channel + " play: already playing, not pressed");
            return;
        }
        if (!p->host_.press) return;
        p->host_.press->press(page, 0, 9, 2, [self, leg, channel](const std::string& outcome) {
            auto q = self.lock();
            if (!q) return;
            // An outcome after its leg ended is told, not stored.
            if (!leg->ended) leg->leg.play = outcome;
            q->log(q->host_.tag + " " + channel + " play: " + outcome);
        });
    });
}

void ExtDisplayProbe::evaluate(WebKitWebView* page, const std::string& script,
                               std::function<void(std::optional<ChannelWebView::ScriptAnswer>)> done) {
    // Whichever comes first, the answer or the limit, is the one taken.
    auto pending = std::make_shared<std::function<void(std::optional<ChannelWebView::ScriptAnswer>)>>(std::move(done));
    // Created empty and filled afterwards, so the answer's callback can hold it and cancel the
    // wait, even if the script answers during the call to evaluate.
    auto limit = std::make_shared<MainQueue::Timer>();
    *limit = host_.time->after(settings_.scriptSeconds, [pending] {
        if (!*pending) return;
        // Moved out and emptied before it is called, so a late answer finds nothing to call and
        // `done` runs once. Without this, a script that answers after its limit would continue a
        // chain that had already gone on.
        auto fn = std::move(*pending);
        *pending = nullptr;
        fn(std::nullopt);
    });
    host_.evaluate(page, script, [pending, limit](const ChannelWebView::ScriptAnswer& answer) {
        limit->cancel();
        if (!*pending) return;
        auto fn = std::move(*pending);
        *pending = nullptr;
        fn(answer);
    });
}

// Takes one sample in a chain: mute, probe, page errors, each started by the answer to the one
// before and each with its own time limit. The window's state is read first, without a script.
// `done` runs once, with whatever had been gathered when the chain stopped, but not when the probe
// is destroyed during it.
void ExtDisplayProbe::sample(GtkWindow* window, WebKitWebView* page, std::function<void(Sample)> done) {
    Sample s;
    s.visible = host_.visible(window);
    if (auto id = host_.screenOf(window))
        for (const auto& screen : host_.screens())
            if (screen.id == *id) s.onScreen = screen.name + "|" + (screen.builtin ? "builtin" : "external");
    if (!page) {
        s.note = "no web view";
        done(std::move(s));
        return;
    }
    std::weak_ptr<ExtDisplayProbe> self = weak_from_this();
    // The sample and the callback are shared along the chain, because each step returns before the
    // next one starts.
    auto shared = std::make_shared<Sample>(std::move(s));
    auto complete = std::make_shared<std::function<void(Sample)>>(std::move(done));
    evaluate(page, muteScript, [self, page, shared, complete](std::optional<ChannelWebView::ScriptAnswer> muted) {
        auto p = self.lock();
        if (!p) return;
        // Only a timeout stops the chain here; an error reported by the mute script is passed over
        // and the probe is still tried.
        if (!muted) {
            shared->note = "probe error: timeout";
            (*complete)(std::move(*shared));
            return;
        }
        p->evaluate(page, probeScript, [self, page, shared, complete](std::optional<ChannelWebView::ScriptAnswer> probe) {
            auto q = self.lock();
            if (!q) return;
            if (!probe) {
                shared->note = "probe error: timeout";
                (*complete)(std::move(*shared));
                return;
            }
            // The note already gives the reason, so the sample is handed on as it is and the page
            // errors are not asked for.
            if (!readProbe(*shared, *probe)) {
                (*complete)(std::move(*shared));
                return;
            }
            q->evaluate(page, pageErrorScript, [shared, complete](std::optional<ChannelWebView::ScriptAnswer> errors) {
                // A timeout at this last step costs only the error texts; the measured values are
                // kept.
                if (errors) readPageErrors(*shared, *errors);
                (*complete)(std::move(*shared));
            });
        });
    });
}

void ExtDisplayProbe::legDone(std::shared_ptr<LegRun> leg) {
    // Set before anything else, so that whatever is still pending for this leg sees it as closed.
    leg->ended = true;
    for (auto& t : leg->timers) t.cancel();
    leg->timers.clear();
    const Leg& l = leg->leg;
    // Stored as a copy, so a later change to the running leg would not reach the report.
    legs_.push_back(l);
    // Written after each leg, so a run that is cut short leaves a partial report with the legs it
    // completed.
    publish(false);
    log(host_.tag + ": " + l.channel + " on " + l.screen + " -> " + l.verdict + " (frames+" +
        std::to_string(l.frameDelta) + ", t+" + fixed1(l.timeDelta) + ", drm=" + (l.second.keys ? "true" : "false") +
        ")");
    // Starts the next leg, or finishes the run when the plan is empty.
    step();
}

void ExtDisplayProbe::publish(bool done) {
    auto r = report(done, screens_, builtin_, external_, targets_.size(), legs_);
    // A report that cannot be written now is written again after the next leg.
    writeReport(reportPath(), text(r));
    // Partial reports contain conclusions as well, but these can still change with the legs to
    // come, so they are logged at the end only.
    if (!done) return;
    for (const auto& c : r["conclusions"])
        log(host_.tag + " CONCLUSION " + c["channel"].get<std::string>() + ": " +
            c["conclusion"].get<std::string>());
}

}  // namespace orlen
