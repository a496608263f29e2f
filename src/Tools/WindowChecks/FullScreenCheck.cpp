/*
 * Measures the main window's geometry and chrome as the toolkit reports them and turns them into
 * text reports. run() takes one of three paths: it toggles full screen, has the channel page ask
 * for it, or hands over to escape(). Each path acts first, lets a one-shot timer of the frame give
 * the window time to change, and only then measures through frameOf() and screenOf(). The page and
 * toggle paths meet in report(), while escape() gathers its own text over two timers.
 * windowReport() stands apart: it changes nothing and writes at once.
 */
#include "WindowChecks/FullScreenCheck.hpp"

#include <cstdio>

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>
#include <gtk/gtk.h>

#include "Channels/PageOnScreen.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/KeySink.hpp"
#include "Platform/Log.hpp"
#include "QuickPlayer/QuickX11Window.hpp"
#include "Shell/Television.hpp"
#include "Shell/VerificationHooks.hpp"
#include "Shell/WindowMemory.hpp"

namespace orlen {

namespace {
const char* word(bool b) { return b ? "true" : "false"; }

// Fifteen significant digits with trailing zeros dropped: 800 gives "800" and 0.1 gives "0.1", not
// the longer digits of its binary value.
std::string number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", v);
    return buffer;
}
std::string pointed(double v) {
    std::string text = number(v);
    // Only a bare integer gets the suffix: 800 becomes "800.0", while 12.5 stays. The "e" spares
    // exponents such as 1e+20, and the "n" spares "nan" and "inf".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}
// The name is that of the object's runtime type, not of the C++ wrapper. Null is an expected
// input: a window may have no focused widget or no child.
std::string typeName(Gtk::Widget* widget) { return widget ? G_OBJECT_TYPE_NAME(widget->gobj()) : "nil"; }

// No title bar drawn: full screen, or a window without decorations.
bool titleHidden(Gtk::Window& w) { return w.is_fullscreen() || !w.get_decorated(); }
}  // namespace

const char* FullScreenCheck::requestScript() {
    // Attribute matching minds case, so the labels leave out the first letter to accept both "Full
    // screen" and "full screen". Without a button the loop climbs from the video through at most
    // six parents, stopping below body or at a parent over 1.25 times the current box's area. From
    // 640x360 (230400, limit 288000) it takes a 640x400 parent but stops at 800x450. "requested"
    // means only that the call was made: the browser grants or refuses it later.
    return "(function(){var b=document.querySelector('.ytp-fullscreen-button, button[aria-label*=\"ull screen\"], "
           "button[aria-label*=\"ullscreen\"], button[data-uia*=\"fullscreen\"]'); if(b){b.click(); return 'clicked ' "
           "+ (b.className||b.getAttribute('aria-label')||'').slice(0,40);} var v=document.querySelector('video'); "
           "if(!v) return 'no video'; var c=v; for(var "
           "i=0;i<6&&c.parentElement&&c.parentElement!==document.body;i++){var p=c.parentElement; "
           "if(p.clientWidth*p.clientHeight>c.clientWidth*c.clientHeight*1.25) break; c=p;} c.requestFullscreen(); "
           "return 'requested ' + String(c.className).slice(0,40);})()";
}

const char* FullScreenCheck::pageStateScript() {
    // JSON.stringify makes the answer a single string that can go into the report as it is. "v" is
    // null without a video, else its rounded width, height, left and top within the viewport.
    return "JSON.stringify({fsEl: !!document.fullscreenElement, vw: innerWidth, vh: innerHeight, v: "
           "(function(){var v=document.querySelector('video'); if(!v) return null; var "
           "r=v.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height), Math.round(r.left), "
           "Math.round(r.top)];})()})";
}

std::string FullScreenCheck::text(const Rect& r) {
    return "{{" + number(r.x) + ", " + number(r.y) + "}, {" + number(r.width) + ", " + number(r.height) + "}}";
}

std::string FullScreenCheck::tuple(const Rect& r) {
    return "(" + pointed(r.x) + ", " + pointed(r.y) + ", " + pointed(r.width) + ", " + pointed(r.height) + ")";
}

FullScreenCheck::FullScreenCheck(Parts parts) : p_(std::move(parts)) {
    // These two hooks get defaults, so the rest of the class calls them untested. The others may
    // stay empty and are tested where they are used.
    if (!p_.mainWindow) p_.mainWindow = [] { return WindowMemory::main(); };
    if (!p_.log) p_.log = [](const std::string& line) { Log::line(line); };
}

FullScreenCheck::~FullScreenCheck() { *alive_ = false; }

FullScreenCheck::Rect FullScreenCheck::frameOf(Gtk::Window& window) {
    Rect r;
    // Without a known position x and y keep their 0, so the frame can then equal only a screen
    // whose origin is 0,0.
    if (auto at = QuickX11Window::position(window)) {
        r.x = at->x;
        r.y = at->y;
    }
    r.width = window.get_width();
    r.height = window.get_height();
    return r;
}

FullScreenCheck::Rect FullScreenCheck::screenOf(Gtk::Window& window) {
    auto surface = window.get_surface();
    // A window has no surface until it is realized. The zero rectangle returned here differs from
    // the frame of any window that has a size, so coversScreen reads false.
    if (!surface) return {};
    auto monitor = surface->get_display()->get_monitor_at_surface(surface);
    if (!monitor) return {};
    Gdk::Rectangle g;
    monitor->get_geometry(g);
    return Rect{double(g.get_x()), double(g.get_y()), double(g.get_width()), double(g.get_height())};
}

void FullScreenCheck::report(const std::string& mode, const std::string& extra) {
    // The window is asked for anew because it may have gone during the wait before this call.
    Gtk::Window* window = p_.mainWindow();
    if (!window) return;
    const Rect frame = frameOf(*window), screen = screenOf(*window);
    std::string line = "mode=" + mode;
    line += std::string(" inPlace=") + word(p_.television.inPlaceActive());
    line += std::string(" native=") + word(window->is_fullscreen());
    line += " frame=" + text(frame);
    line += " screen=" + text(screen);
    // All four numbers must match: a 1920x1053 window at 0,27 on a 1920x1080 monitor does not
    // cover it.
    line += std::string(" coversScreen=") + word(frame == screen);
    line += std::string(" menuBarAutoHides=") + word(window->is_fullscreen());
    line += std::string(" titleHidden=") + word(titleHidden(*window));
    // The toggle passes an empty `extra`, so its line ends in a space before the newline.
    line += " " + extra + "\n";
    p_.frame.writeReport(toggleTopic, line);
}

void FullScreenCheck::run(const std::string& mode) {
    // Timers and page answers can arrive after this object is gone. The weak pointer expires
    // together with alive_, so each callback tests it before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    if (mode == "escape") {
        escape();
        return;
    }
    if (mode == "page") {
        auto asked = p_.page.probe(requestScript(), [this, alive, mode](std::optional<std::string> result,
                                                                       std::string error) {
            if (alive.expired()) return;
            // The script's own answer wins, then the error text, then "nil", so the report always
            // says how the request went.
            std::string first = result ? *result : !error.empty() ? error : "nil";
            // A page enters full screen asynchronously after the request, so the state is read in
            // a second probe after a wait. A failure of that probe shows as "page=nil".
            p_.frame.after(2.5, [this, alive, mode, first] {
                if (alive.expired()) return;
                p_.page.probe(pageStateScript(), [this, alive, mode, first](std::optional<std::string> state,
                                                                            std::string) {
                    if (alive.expired()) return;
                    report(mode, "request=" + first + " page=" + (state ? *state : "nil"));
                });
            });
        });
        (void)asked;  // no channel page on screen: nothing is written
        return;
    }
    if (Gtk::Window* window = p_.mainWindow()) {
        // The focused window of the application, else the main window.
        Gtk::Window* target = nullptr;
        // Without a window list, or with no active window in it, `target` stays null and the main
        // window is toggled. The report describes the main window in either case.
        if (p_.windows)
            for (auto* w : p_.windows())
                if (w->is_active()) {
                    target = w;
                    break;
                }
        WindowMemory::toggleFullScreen(target ? *target : *window, p_.television);
    }
    // The timer is set even when there was no window to toggle; report() then writes nothing
    // unless one has appeared by that time.
    p_.frame.after(2, [this, alive, mode] {
        if (!alive.expired()) report(mode, "");
    });
}

void FullScreenCheck::escape() {
    Gtk::Window* window = p_.mainWindow();
    if (!window) {
        p_.frame.writeReport(escapeTopic, "NOT MEASURED: no window\nstate=done\n");
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // Taken before the mode changes, so both later measurements are compared with the same
    // rectangle.
    const Rect screen = screenOf(*window);
    p_.television.enterInPlace(window->gobj());
    // Shared because the steps run in separate callbacks after this method has returned, and all
    // of them append to the same text.
    auto text = std::make_shared<std::string>();
    // Every ending after this point calls this once, as its last act: it closes the text and
    // writes it. If the object dies first, no report is written.
    auto finish = [this, text] {
        *text += "state=done\n";
        p_.frame.writeReport(escapeTopic, *text);
        p_.log("ORLEN_VERIFY_FULLSCREEN escape: " + *text);
    };
    p_.frame.after(1.5, [this, alive, screen, text, finish] {
        if (alive.expired()) return;
        Gtk::Window* window = p_.mainWindow();
        if (!window) {
            *text += "NOT MEASURED: no window\n";
            finish();
            return;
        }
        const Rect frame = frameOf(*window);
        const bool inPlace = p_.television.inPlaceActive();
        *text += "screen=" + FullScreenCheck::text(screen) + "\n";
        *text += std::string("after enter: inPlace=") + word(inPlace) + " coversScreen=" + word(frame == screen) +
                 " frame=" + FullScreenCheck::text(frame) + "\n";
        // Escape can be judged only from inside the mode; otherwise "not in place" afterwards
        // would look like success.
        if (!inPlace) {
            *text +=
                "NOT MEASURED: the window never entered in-place full screen, so pressing\n"
                "Escape here would prove nothing about whether Escape leaves it.\n";
            finish();
            return;
        }
        *text += "firstResponder=" + typeName(window->get_focus()) + "\n";
        std::string error;
        std::unique_ptr<KeySink> keys = p_.keys ? p_.keys(&error) : nullptr;
        // The key goes to the focused window: the main window comes forward first.
        AppActivation::activate(G_OBJECT(window->gobj()));
        if (!keys || !keys->press("Escape", {})) {
            *text += "NOT MEASURED: no synthetic keys on this display\n";
            // With no key sent, nothing else would end the mode, so the check leaves it itself
            // before reporting.
            p_.television.exitInPlace(window->gobj(), false);
            finish();
            return;
        }
        // The key travels through the display server and back into the main loop, so its effect
        // can be read only after control has returned there.
        p_.frame.after(2, [this, alive, screen, text, finish] {
            if (alive.expired()) return;
            Gtk::Window* window = p_.mainWindow();
            const bool still = p_.television.inPlaceActive();
            // If the window has closed meanwhile, the frame is reported as all zeros; the verdict
            // rests on the television state alone.
            const Rect frame = window ? frameOf(*window) : Rect{};
            *text += std::string("after Escape: inPlace=") + word(still) + " coversScreen=" + word(frame == screen) +
                     " frame=" + FullScreenCheck::text(frame) + "\n";
            *text += still ? "VERDICT: Escape did NOT leave in-place full screen\n"
                           : "VERDICT: Escape left in-place full screen\n";
            // After a failed Escape the window is taken out of the mode, but only after `still`
            // was read, so the verdict is not affected.
            if (still && window) p_.television.exitInPlace(window->gobj(), false);
            finish();
        });
    });
}

std::string FullScreenCheck::windowLine(Gtk::Window& w) const {
    std::string line = "title=" + std::string(w.get_title());
    line += std::string(" visible=") + word(w.get_visible());
    line += std::string(" key=") + word(w.is_active());
    // This field and the two toolbar fields below are fixed text, not measurements.
    line += " transparentTitlebar=false";
    line += std::string(" fullSize=") + word(w.get_titlebar() != nullptr);
    line += " toolbar=false toolbarStyle=0";
    line += std::string(" titleVisibility=") + (w.get_decorated() ? "0" : "1");
    // The theme's window background, under its current name or its older one.
    GdkRGBA colour;
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(w.gobj()));
    // The second name is looked up only if the first is not found. `colour` has no value until a
    // lookup succeeds, so it is read only inside this branch.
    if (gtk_style_context_lookup_color(style, "window_bg_color", &colour) ||
        gtk_style_context_lookup_color(style, "theme_bg_color", &colour)) {
        char* css = gdk_rgba_to_string(&colour);
        line += std::string(" bg=Optional(") + css + ")";
        // The string from gdk_rgba_to_string belongs to the caller; `line` already holds its own
        // copy.
        g_free(css);
    } else {
        line += " bg=nil";
    }
    // A missing hook and a hook that returns none both read "nil". A missing `dark` hook likewise
    // reads "light".
    auto forced = p_.forcedLook ? p_.forcedLook() : std::nullopt;
    line += " appearance=" + (forced ? *forced : std::string("nil"));
    line += std::string(" effective=") + (p_.dark && p_.dark() ? "dark" : "light");
    line += " contentClass=" + typeName(w.get_child());
    line += " frame=" + tuple(frameOf(w));
    return line;
}

void FullScreenCheck::windowReport() {
    std::string text;
    const auto windows = p_.windows ? p_.windows() : std::vector<Gtk::Window*>{};
    // The newline goes before every window but the first, and one more closes the text. An empty
    // list therefore still writes a report, holding a single newline.
    for (std::size_t i = 0; i < windows.size(); ++i) text += (i ? "\n" : "") + windowLine(*windows[i]);
    text += "\n";
    p_.frame.writeReport(windowTopic, text);
}

}  // namespace orlen
