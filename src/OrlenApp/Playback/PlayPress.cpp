/*
 * Looks for a page's play control in repeated attempts and clicks it with the desktop pointer.
 * press stores the request in a shared Chain; after the first delay look runs the page script, and
 * answered either sets up another look or turns the answer into a screen point. safeAt checks the
 * window just before the pointer moves. A timer lets the button up, or the destructor does if it
 * comes first. Delayed callbacks test a weak reference to alive_ before they touch the presser.
 */
#include "Playback/PlayPress.hpp"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "Channels/ChannelWebView.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/PointerSink.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackScripts.hpp"
#include "RemoteHost/PagePointer.hpp"


namespace orlen::Playback {

namespace {
// The nominal time of an attempt, truncated toward zero.
std::string nominal(double firstDelay, double every, int attempt) {
    // Attempts count from 0: a first delay of 2 and a period of 1.5 give 3.5 for attempt 1, shown
    // as "3". A value that is not finite becomes "0", as casting it to an integer would be
    // undefined.
    const double t = std::trunc(firstDelay + every * attempt);
    return std::isfinite(t) ? std::to_string((long long)t) : "0";
}

// The whole text has to be a finite number: "12px" stops short of the end and is refused, and
// "inf" parses but fails the last test. from_chars ignores the locale, so the decimal sign is a
// dot.
std::optional<double> number(const std::string& text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A mapped popover in the window's widget tree: it may lie over the view.
bool popoverOpen(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) return true;
        if (popoverOpen(child)) return true;
    }
    return false;
}
}  // namespace

struct PlayPress::Chain {
    GObjectRef<WebKitWebView> web;
    // Held by reference, so a new window cannot turn up at the same address and pass the
    // comparison in safeAt.
    GObjectRef<GtkWidget> root;  // the window the view was in when asked
    bool wasOnScreen = false;
    double firstDelay = 0;
    int attempt = 0;
    int attempts = 0;
    double every = 0;
    std::function<void(const std::string&)> note;
    std::string nominal() const { return Playback::nominal(firstDelay, every, attempt); }
};

PlayPress::PlayPress(PagePointer& pointer, const PageOnScreen& onScreen, std::shared_ptr<Timeline> time)
    : pointer_(pointer), onScreen_(onScreen), time_(std::move(time)) {}

// pointer_ is used here, so it must outlive the presser.
PlayPress::~PlayPress() {
    if (!buttonHeld_) return;
    if (PointerSink* s = pointer_.desktopPointer()) s->button(PointerSink::Button::left, false);
}

const std::string& PlayPress::script() { return PlaybackScripts::text(PlaybackScripts::playPress); }

std::optional<std::string> PlayPress::unfound(const std::string& answer, int attempt, int attempts, double firstDelay,
                                               double every) {
    // With 3 attempts, numbers 0 and 1 return none and the chain goes on; number 2 returns the
    // closing note.
    if (attempt + 1 < attempts) return std::nullopt;
    return "no play control after " + nominal(firstDelay, every, attempt) + " s: " + answer;
}

// Splits on white space: "rect 640 360 test id" gives x 640, y 360 and the reason "test id", with
// runs of spaces closed up. The first word is not checked here; answered has done that.
std::optional<PlayPress::Aim> PlayPress::aim(const std::string& answer) {
    std::istringstream in(answer);
    std::vector<std::string> pieces;
    for (std::string piece; in >> piece;) pieces.push_back(piece);
    if (pieces.size() < 4) return std::nullopt;
    auto x = number(pieces[1]), y = number(pieces[2]);
    if (!x || !y) return std::nullopt;
    Aim out{*x, *y, pieces[3]};
    for (std::size_t i = 4; i < pieces.size(); ++i) out.reason += " " + pieces[i];
    return out;
}

void PlayPress::press(WebKitWebView* page, double firstDelay, int attempts, double every,
                      std::function<void(const std::string& outcome)> note) {
    if (!page) {
        if (note) note(noView);
        return;
    }
    auto chain = std::make_shared<Chain>();
    chain->web = GObjectRef<WebKitWebView>::retain(page);
    // A view that is in no window now leaves root empty, and safeAt then refuses the press even if
    // the view gets a window later.
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page))) chain->root = GObjectRef<GtkWidget>::retain(GTK_WIDGET(root));
    chain->wasOnScreen = onScreen_.page() == page;
    chain->firstDelay = firstDelay;
    // Zero or negative attempts still give one look, and a negative delay counts as none.
    chain->attempts = std::max(1, attempts);
    chain->every = every;
    // An empty note is replaced by one that does nothing, so later steps call it without a test.
    chain->note = note ? std::move(note) : [](const std::string&) {};
    time_->after(std::max(0.0, firstDelay), [this, chain, life = std::weak_ptr<bool>(alive_)] {
        if (!life.expired()) look(chain);
    });
}

// A script error becomes an "ERR" answer. That does not begin with "rect", so it is tried again
// like a page without a control.
void PlayPress::look(std::shared_ptr<Chain> chain) {
    ChannelWebView::evaluate(chain->web.get(), script(), [this, chain, life = std::weak_ptr<bool>(alive_)](
                                                             const ChannelWebView::ScriptAnswer& a) {
        if (life.expired()) return;
        std::string answer;
        if (auto text = a.string())
            answer = *text;
        else
            answer = "ERR " + (a.error.empty() ? std::string("nil") : a.error);
        answered(chain, answer);
    });
}

void PlayPress::answered(std::shared_ptr<Chain> chain, const std::string& answer) {
    if (answer.rfind("rect", 0) != 0) {
        if (auto last = unfound(answer, chain->attempt, chain->attempts, chain->firstDelay, chain->every)) {
            chain->note(*last);
            return;
        }
        ++chain->attempt;
        // The wait starts at the answer, so with a slow page the real time runs ahead of the
        // nominal one in the notes.
        time_->after(std::max(0.0, chain->every), [this, chain, life = std::weak_ptr<bool>(alive_)] {
            if (!life.expired()) look(chain);
        });
        return;
    }
    auto at = aim(answer);
    WebKitWebView* web = chain->web.get();
    if (!at || !gtk_widget_get_root(GTK_WIDGET(web))) {
        chain->note(noAim + answer);
        return;
    }
    auto point = pointer_.screenPoint(web, at->x, at->y);
    // A null sink stands for both a point that could not be mapped and a missing desktop pointer.
    PointerSink* sink = point ? pointer_.desktopPointer() : nullptr;
    if (!sink || !safeAt(*chain, at->x, at->y)) {
        chain->note(noEvents);
        return;
    }
    // From the desktop's scaled units to device pixels: 400.5 at scale 2 is 801.
    const PointerSink::Point device{std::lround(point->x * point->scale), std::lround(point->y * point->scale)};
    // The move comes first, so the button goes down at the new place. If either fails, buttonHeld_
    // stays false and no release is sent.
    if (!sink->moveTo(device) || !sink->button(PointerSink::Button::left, true)) {
        chain->note(noEvents);
        return;
    }
    // The button always comes up (with the presser, if it goes first): a
    // release alone clicks nothing, and a button left held would be worse
    // than one let go over something else.
    buttonHeld_ = true;
    time_->after(releaseAfter, [this, life = std::weak_ptr<bool>(alive_)] {
        if (life.expired()) return;
        // Cleared so that the destructor does not send a second release.
        buttonHeld_ = false;
        if (PointerSink* s = pointer_.desktopPointer()) s->button(PointerSink::Button::left, false);
    });
    // Told while the button is still down; the numbers are page coordinates, not screen ones.
    chain->note("pressed at (" + std::to_string((long long)std::trunc(at->x)) + "," +
                std::to_string((long long)std::trunc(at->y)) + ") via " + at->reason + " at " + chain->nominal() + " s");
}

bool PlayPress::safeAt(const Chain& chain, double x, double y) const {
    WebKitWebView* web = chain.web.get();
    GtkWidget* widget = GTK_WIDGET(web);
    GtkRoot* root = gtk_widget_get_root(widget);
    if (!root || GTK_WIDGET(root) != chain.root.get() || !gtk_widget_get_mapped(widget)) return false;
    // A view that was not the page on screen when asked is not held to this.
    if (chain.wasOnScreen && onScreen_.page() != web) return false;
    if (!GTK_IS_WINDOW(root) || !gtk_window_is_active(GTK_WINDOW(root))) return false;
    // Page coordinates become widget ones: x 400 at zoom 1.5 is 600 in the view.
    const double zoom = webkit_web_view_get_zoom_level(web);
    const double wx = x * zoom, wy = y * zoom;
    if (!(wx >= 0 && wy >= 0 && wx < gtk_widget_get_width(widget) && wy < gtk_widget_get_height(widget))) return false;
    graphene_point_t in = GRAPHENE_POINT_INIT(float(wx), float(wy)), out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(root), &in, &out)) return false;
    // Finds the topmost widget at the point; the view or something inside it passes, while an
    // overlay on top refuses the press.
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(root), out.x, out.y, GTK_PICK_DEFAULT);
    if (!picked || !(picked == widget || gtk_widget_is_ancestor(picked, widget))) return false;
    // A popover has a surface of its own, so it is looked for separately; an open one refuses the
    // press wherever in the window it lies.
    return !popoverOpen(GTK_WIDGET(root));
}

}  // namespace orlen::Playback
