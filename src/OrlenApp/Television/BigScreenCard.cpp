/*
 * Builds the big-screen offer as a styled card and carries it to the user through up to three
 * surfaces: the main window's overlay, a separate X11 window on the television, and a desktop
 * notification when neither is on screen. One Shown object owns whatever is up for the current
 * offer, and destroying it takes those surfaces down. An answer travels from a button through an
 * idle callback to the caller, so the caller may close the card from inside its answer. Closing
 * moves the Shown object aside for a short fade, while a new offer removes both the current and
 * the fading one first.
 */
#include "Television/BigScreenCard.hpp"

#include <gtkmm.h>

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "MediaShell/Palette.hpp"
#include "OrlenMarkKit/OrlenMarkArtView.hpp"
#include "OrlenMarkKit/OrlenPlayColorPref.hpp"
#include "Platform/Defaults.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "Television/WindowPlacement.hpp"

namespace orlen {

namespace {

std::string css(const RGB& c) { return c.cssHex(); }

// The user's play colour, else the first choice.
OrlenPlayColor playColor(Defaults& defaults) { return OrlenPlayColorPref::current(defaults); }

// Built on the first call and kept for the process, so the palette colours are read only once. The
// "closing" rule's 300 ms fade fits inside the 400 ms that close() leaves before the card is
// removed.
const std::string& styleSheet() {
    static const std::string sheet = [] {
        const Palette& p = Palette::dark();
        return ".orlen-bigscreen { background: " + css(p.surface) +
               "; border-radius: 18px; box-shadow: inset 0 0 0 1px rgba(255,255,255,0.10); padding: 18px; }\n"
               ".orlen-bigscreen .brand { color: " + css(p.textSecondary) + "; font-size: 13px; font-weight: 600; }\n"
               ".orlen-bigscreen .mark { border-radius: 6px; }\n"
               ".orlen-bigscreen .headline { color: " + css(p.textPrimary) + "; font-size: 20px; font-weight: 600; }\n"
               ".orlen-bigscreen .body { color: " + css(p.textSecondary) + "; font-size: 13px; }\n"
               ".orlen-bigscreen .footer { color: " + css(p.textSecondary) + "; font-size: 11px; }\n"
               ".orlen-bigscreen button { min-height: 0; box-shadow: none; background-image: none; }\n"
               ".orlen-bigscreen .main { background: " + css(BigScreenCard::gold) + "; color: " + css(p.background) +
               "; border-radius: 999px; padding: 9px 16px; font-size: 14px; font-weight: 600; border: none; }\n"
               ".orlen-bigscreen .later { background: transparent; color: " + css(p.textPrimary) +
               "; border-radius: 999px; padding: 8px 15px; font-size: 14px; font-weight: 500; border: 1px solid alpha(" +
               css(p.textSecondary) + ", 0.6); }\n"
               ".orlen-bigscreen .decline { background: transparent; border: none; color: " + css(p.link) +
               "; font-size: 12px; font-weight: 500; padding: 0; }\n"
               ".orlen-bigscreen.closing { opacity: 0.4; transition: opacity 300ms ease-out; }\n"
               ".orlen-bigscreen-window { background: #15171A; }\n";
    }();
    return sheet;
}

void styleOnce() {
    // Ten above the application priority lets these rules win over ordinary application styles,
    // while a user's own stylesheet still ranks higher.
    qx::QXDisplayStyle::install(
        gdk_display_get_default(), "orlen-big-screen", [] { return styleSheet(); },
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
}

// The label is managed, so it belongs to the container it is appended to. Callers must append it
// to one.
Gtk::Label* label(const std::string& text, const char* cls, bool wrap) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->add_css_class(cls);
    // Aligns the text inside the label; the halign below places the label itself in its box.
    l->set_xalign(0);
    l->set_halign(Gtk::Align::START);
    if (wrap) {
        l->set_wrap(true);
        // Breaks between words where it can and inside a word too long for the line, so a long
        // screen name can't widen the card.
        l->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // Caps the natural width; without it a wrapping label may still ask for the width of its
        // whole text.
        l->set_max_width_chars(40);
    }
    return l;
}

// X11, before it is mapped: out of the taskbar and pager.
void hintsBeforeMap(GtkWindow* window) {
    // There is no surface until the window is realized, so show() realizes it before calling this.
    // On Wayland the surface is not an X11 one and nothing is done.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
    gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
}

// X11, once mapped (the toolkit writes the hints and state as it maps):
// never given the keyboard (the input hint off), kept above and on every
// workspace.
void hintsAfterMap(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    Display* d = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window w = gdk_x11_surface_get_xid(surface);
    // Starts from the hints already on the window, so that only the input hint changes; with none
    // set, a zeroed structure stands in for them.
    XWMHints* hints = XGetWMHints(d, w);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= InputHint;
    h->input = False;
    XSetWMHints(d, w, h);
    // Only hints that Xlib allocated are freed; `fresh` lives on the stack.
    if (hints) XFree(hints);
    // For a mapped window the state is changed by asking the window manager with a client message
    // to the root window, not by writing the property directly.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
    // Source indication: 1 marks the request as coming from a normal application.
    e.xclient.data.l[3] = 1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
    WindowPlacement::setSticky(window, true);
}

// Reads the hint back from the X server rather than trusting that it was set. A window without an
// X11 surface counts as refusing; an X11 window with no hints, or without the input flag, does
// not.
bool refusesInput(GtkWindow* window) {
    GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(window));
    if (!s || !GDK_IS_X11_SURFACE(s)) return true;
    Display* d = gdk_x11_display_get_xdisplay(gdk_surface_get_display(s));
    XWMHints* hints = XGetWMHints(d, gdk_x11_surface_get_xid(s));
    const bool refuses = hints && (hints->flags & InputHint) && !hints->input;
    if (hints) XFree(hints);
    return refuses;
}

}  // namespace

std::string BigScreenCard::footer(const std::string& chord) {
    return std::string("Any time: ") + menu + " menu, Move Orlen to the Big Screen (" + chord + ").";
}

Gtk::Widget* BigScreenCard::make(const BigScreenArrival::Screen& screen, const std::string& chord, Defaults& defaults,
                                 std::function<void(BigScreenCards::Answer)> answer) {
    // Installed before the widgets are made, so each class name used below has its rules when the
    // card is first drawn.
    styleOnce();
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    card->add_css_class("orlen-bigscreen");
    // A minimum, not a fixed size: text needing more room makes the card grow.
    card->set_size_request(width, height);
    card->set_overflow(Gtk::Overflow::HIDDEN);
    // Start alignment keeps the card from being stretched by its parent; show() changes the
    // horizontal side for the overlay.
    card->set_valign(Gtk::Align::START);
    card->set_halign(Gtk::Align::START);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    OrlenMarkArt art;
    art.variant = OrlenMarkArt::Variant::icon;
    art.color = qx::QXColor::hex(0xF2F2F2);
    art.ground = qx::QXColor::hex(0x15171A);
    art.palette = std::string(OrlenMarkPaths::shipped);
    art.playColor = playColor(defaults);
    auto* mark = Gtk::make_managed<OrlenMarkArtView>(art);
    mark->set_size_request(26, 26);
    mark->add_css_class("mark");
    mark->set_overflow(Gtk::Overflow::HIDDEN);
    mark->set_valign(Gtk::Align::CENTER);
    header->append(*mark);
    header->append(*label("Orlen Player", "brand", false));
    card->append(*header);

    card->append(*label(BigScreenArrival::headline(screen), "headline", true));
    card->append(*label(BigScreenArrival::detail(screen), "body", true));

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // One function shared by the three buttons and by each posted call. A call still waiting in
    // the idle queue keeps it alive after the card and its buttons are gone.
    auto shared = std::make_shared<std::function<void(BigScreenCards::Answer)>>(std::move(answer));
    auto button = [&](const std::string& text, const char* cls, BigScreenCards::Answer a) {
        auto* b = Gtk::make_managed<Gtk::Button>(text);
        b->add_css_class(cls);
        // A click leaves the keyboard focus where it was, which matters over the main window.
        b->set_focus_on_click(false);
        b->set_valign(Gtk::Align::CENTER);
        // Posted: the answer may close the card this button is in.
        b->signal_clicked().connect([shared, a] { Glib::signal_idle().connect_once([shared, a] { (*shared)(a); }); });
        return b;
    };
    row->append(*button(BigScreenArrival::actionTitle(screen), "main", BigScreenCards::Answer::move));
    row->append(*button("Not Now", "later", BigScreenCards::Answer::notNow));
    // An empty box that takes the spare width and so pushes "Not This Screen" to the right end of
    // the row.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    row->append(*spacer);
    row->append(*button("Not This Screen", "decline", BigScreenCards::Answer::notThisScreen));
    card->append(*row);
    card->append(*label(footer(chord), "footer", false));
    return card;
}

// Everything up for one offer, taken down by its destructor. It lives behind a unique_ptr and must
// stay at one address, because GLib holds the address of `card` as a weak pointer; moving the
// unique_ptr to closing_ leaves that address valid.
struct BigScreenCardSurfaces::Shown {
    GtkWidget* card = nullptr;     // in the overlay (a weak pointer)
    // Read only while `card` is set: if the main window goes first, the weak pointer clears `card`
    // and the destructor doesn't touch this.
    Gtk::Overlay* host = nullptr;  // its parent while it lives
    Gtk::Window* window = nullptr;
    ScreenRect frame;
    // Borrowed; the surfaces object holds the reference. Null also once a notification button has
    // been pressed.
    GApplication* notified = nullptr;  // the application whose notification is up
    std::function<void(BigScreenCards::Answer)> answer;
    // False once the card closes: a click still on its way answers nothing.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
    ~Shown() {
        *open = false;
        if (notified) g_application_withdraw_notification(notified, BigScreenCardSurfaces::notificationId);
        if (card) {
            // Unregistered before the card is removed, since GLib would otherwise write null into
            // this object later, after it is freed.
            g_object_remove_weak_pointer(G_OBJECT(card), reinterpret_cast<gpointer*>(&card));
            if (host) host->remove_overlay(*Glib::wrap(card));
        }
        if (window) {
            window->set_visible(false);
            // Created with new and not managed, so it is deleted here along with the card inside
            // it.
            delete window;
        }
    }
};

// With an application, registers one string action that serves all three notification buttons, the
// string telling them apart. Without one, no action exists and notify() returns false.
BigScreenCardSurfaces::BigScreenCardSurfaces(Options options) : o_(std::move(options)) {
    if (o_.application) {
        g_object_ref(o_.application);
        action_ = g_simple_action_new(answerAction, G_VARIANT_TYPE_STRING);
        // The handler gets a raw `this`, so the destructor has to disconnect it.
        g_signal_connect(action_, "activate", G_CALLBACK(answered), this);
        g_action_map_add_action(G_ACTION_MAP(o_.application), G_ACTION(action_));
    }
}

BigScreenCardSurfaces::~BigScreenCardSurfaces() {
    closingTimer_.disconnect();
    // Both offers go before the application is released below, because destroying one may withdraw
    // its notification through that application.
    closing_.reset();
    shown_.reset();
    if (action_) {
        g_signal_handlers_disconnect_by_data(action_, this);
        g_action_map_remove_action(G_ACTION_MAP(o_.application), answerAction);
        g_object_unref(action_);
        g_object_unref(o_.application);
    }
}

void BigScreenCardSurfaces::answered(GSimpleAction*, GVariant* parameter, gpointer self) {
    auto* surfaces = static_cast<BigScreenCardSurfaces*>(self);
    // Acts only while this offer's notification is up, so a late or repeated activation does
    // nothing.
    if (!surfaces->shown_ || !surfaces->shown_->notified || !surfaces->shown_->answer) return;
    const std::string which = g_variant_get_string(parameter, nullptr);
    using A = BigScreenCards::Answer;
    std::optional<A> a = which == "move"            ? std::optional<A>(A::move)
                         : which == "notNow"        ? std::optional<A>(A::notNow)
                         : which == "notThisScreen" ? std::optional<A>(A::notThisScreen)
                                                    : std::nullopt;
    // An unknown word leaves the notification counted as up.
    if (!a) return;
    // The desktop took the notification away with the click.
    surfaces->shown_->notified = nullptr;
    // Copied, so the posted call doesn't depend on shown_, which the answer itself may reset.
    auto answer = surfaces->shown_->answer;
    Glib::signal_idle().connect_once([answer, a] { answer(*a); });
}

// Needs shown_ to exist, as it records the notification there. Returns false, sending nothing,
// without a registered application.
bool BigScreenCardSurfaces::notify(const BigScreenArrival::Screen& screen) {
    if (!o_.application || !g_application_get_is_registered(o_.application)) return false;
    GNotification* n = g_notification_new(BigScreenArrival::headline(screen).c_str());
    g_notification_set_body(n, BigScreenArrival::detail(screen).c_str());
    g_notification_set_priority(n, G_NOTIFICATION_PRIORITY_HIGH);
    // Notification buttons must name an application action, and those carry the "app." prefix.
    const std::string action = std::string("app.") + answerAction;
    g_notification_add_button_with_target(n, BigScreenArrival::actionTitle(screen).c_str(), action.c_str(), "s", "move");
    g_notification_add_button_with_target(n, "Not Now", action.c_str(), "s", "notNow");
    g_notification_add_button_with_target(n, "Not This Screen", action.c_str(), "s", "notThisScreen");
    // The fixed id lets a new notification replace an earlier one and lets ~Shown withdraw it.
    g_application_send_notification(o_.application, notificationId, n);
    g_object_unref(n);
    shown_->notified = o_.application;
    return true;
}

int BigScreenCardSurfaces::show(const BigScreenArrival::Screen& screen, const DisplayRoster::Entry* own,
                                std::function<void(Answer)> answer) {
    // The timer stops first, then the fading card and the current one go, so two offers are never
    // up together and the old timer can't fire on a later fade.
    closingTimer_.disconnect();
    closing_.reset();
    shown_.reset();
    shown_ = std::make_unique<Shown>();
    // Holds the flag itself, not the Shown object, so a click posted before the card went can
    // still check it afterwards and find it false.
    const auto gated = [open = shown_->open, answer](Answer a) {
        if (*open) answer(a);
    };
    const std::string chord = o_.chord ? o_.chord() : std::string("Shift+Ctrl+B");
    if (Gtk::Overlay* overlay = o_.overlay ? o_.overlay() : nullptr) {
        auto* card = BigScreenCard::make(screen, chord, o_.defaults, gated);
        card->set_halign(Gtk::Align::END);
        card->set_valign(Gtk::Align::START);
        card->set_margin_top(BigScreenCard::inset);
        card->set_margin_end(BigScreenCard::inset);
        overlay->add_overlay(*card);
        shown_->card = card->gobj();
        shown_->host = overlay;
        // From here the main window may be destroyed with the card in it; `card` then becomes null
        // by itself.
        g_object_add_weak_pointer(G_OBJECT(shown_->card), reinterpret_cast<gpointer*>(&shown_->card));
    }
    // The main window shows the card when it is on screen (visible, not
    // minimised); the screen it lies on needs no second card of its own.
    bool mainShown = false;
    GdkMonitor* mainMonitor = nullptr;
    if (shown_->host)
        if (auto* root = dynamic_cast<Gtk::Window*>(shown_->host->get_root())) {
            GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(root->gobj()));
            // A visible window that has no surface yet counts as shown, but its monitor stays
            // unknown, so it can't rule out the television's window below.
            mainShown = root->get_visible() && !(s && GDK_IS_TOPLEVEL(s) &&
                                                 (gdk_toplevel_get_state(GDK_TOPLEVEL(s)) & GDK_TOPLEVEL_STATE_MINIMIZED));
            if (mainShown && s) mainMonitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(s), s);
        }
    bool ownHoldsMain = false;
    if (own && mainMonitor) {
        GdkRectangle g{};
        gdk_monitor_get_geometry(mainMonitor, &g);
        // Matches the monitor by identity or by equal geometry, so an entry without a monitor
        // pointer can still be recognised. With the main window already on the television, the
        // overlay card is enough.
        ownHoldsMain = (own->monitor && own->monitor == mainMonitor) || own->frame == ScreenRect{g.x, g.y, g.width, g.height};
    }
    if (own && !ownHoldsMain && WindowPlacement::x11() && !own->frame.empty()) {
        auto* window = new Gtk::Window();
        window->set_title(BigScreenCard::title);
        window->set_decorated(false);
        window->set_resizable(false);
        window->set_default_size(BigScreenCard::width, BigScreenCard::height);
        window->add_css_class("orlen-bigscreen-window");
        window->set_child(*BigScreenCard::make(screen, chord, o_.defaults, gated));
        // Creates the surface without mapping the window, so the taskbar and pager hints are in
        // place before the window manager first sees it.
        gtk_widget_realize(GTK_WIDGET(window->gobj()));
        hintsBeforeMap(window->gobj());
        // Connected to run after the default map handler, when the toolkit has written its own
        // hints; running earlier would let those overwrite the input hint.
        window->signal_map().connect([window] { hintsAfterMap(window->gobj()); }, true);
        const ScreenRect& f = own->frame;
        // Centres the card on the screen's frame. For a 1920 × 1080 screen at (1920, 0), x is 1920
        // + 960 - 230 = 2650 and y is 0 + 540 - 102 = 438.
        shown_->frame = {f.x + f.width / 2 - BigScreenCard::width / 2, f.y + f.height / 2 - BigScreenCard::height / 2,
                         BigScreenCard::width, BigScreenCard::height};
        // Shown, never presented: the card must not take the focus.
        window->set_visible(true);
        WindowPlacement::moveResize(window->gobj(), shown_->frame);
        shown_->window = window;
    }
    // Nothing on screen: the main window is hidden (or minimised) and the
    // television has no window of the card's.
    const bool onScreen = shown_->window != nullptr || mainShown;
    // Kept for answered(); the card buttons use the copy inside `gated`, taken before this move.
    shown_->answer = std::move(answer);
    if (!onScreen) notify(screen);
    return count();
}

namespace {

// A closing card keeps its place but none of its parts takes a click or a
// key: a click aimed at "Not Now" as the card times out lands on the card,
// not on what lies under it.
void stopInput(GtkWidget* card) {
    // The overlay card may already have gone with its window.
    if (!card) return;
    gtk_widget_add_css_class(card, "closing");
    // Only direct children are visited; insensitivity passes down to the buttons inside the row.
    // The card itself stays sensitive, so it still receives the pointer.
    for (GtkWidget* part = gtk_widget_get_first_child(card); part; part = gtk_widget_get_next_sibling(part))
        gtk_widget_set_sensitive(part, FALSE);
}

}  // namespace

// Called again during a fade, this ends the fade at once, since closing_ is dropped first and
// shown_ is already empty.
void BigScreenCardSurfaces::close() {
    closing_.reset();
    closingTimer_.disconnect();
    // With no card or window there is nothing to fade; dropping the object withdraws a
    // notification that is still up.
    if (!shown_ || (!shown_->card && !shown_->window)) {
        shown_.reset();
        return;
    }
    stopInput(shown_->card);
    if (shown_->window) stopInput(GTK_WIDGET(shown_->window->get_child()->gobj()));
    shown_->answer = nullptr;
    *shown_->open = false;
    // Empties shown_, so count() is 0, describe() is empty and notification answers are ignored
    // while the card fades.
    closing_ = std::move(shown_);
    closingTimer_ = Glib::signal_timeout().connect(
        [this] {
            closing_.reset();
            // Ends the timeout after one run.
            return false;
        },
        closingMs);
}

Gtk::Widget* BigScreenCardSurfaces::closingCard() const {
    return closing_ && closing_->card ? Glib::wrap(closing_->card) : nullptr;
}

// Counts surfaces that exist, not those in view. A card in a hidden main window's overlay plus the
// notification sent in its place gives 2; a fading card adds nothing.
int BigScreenCardSurfaces::count() const {
    if (!shown_) return 0;
    return (shown_->card ? 1 : 0) + (shown_->window ? 1 : 0) + (shown_->notified ? 1 : 0);
}

bool BigScreenCardSurfaces::notified() const { return shown_ && shown_->notified; }

Gtk::Widget* BigScreenCardSurfaces::overlayCard() const {
    return shown_ && shown_->card ? Glib::wrap(shown_->card) : nullptr;
}
void* BigScreenCardSurfaces::window() const { return shown_ ? shown_->window : nullptr; }

std::vector<std::string> BigScreenCardSurfaces::describe() const {
    std::vector<std::string> out;
    if (!shown_) return out;
    if (shown_->card) {
        // Mapped rather than merely visible: a card inside a hidden main window reports false.
        const bool visible = gtk_widget_get_mapped(shown_->card);
        out.push_back(std::string("windowNumber=0 frame=overlay screen=main visible=") + (visible ? "true" : "false") +
                      " key=false");
    }
    if (auto* w = shown_->window) {
        // Stays 0 when the window has no X11 surface.
        unsigned long xid = 0;
        if (GdkSurface* s = gtk_native_get_surface(GTK_NATIVE(w->gobj())); s && GDK_IS_X11_SURFACE(s))
            xid = gdk_x11_surface_get_xid(s);
        out.push_back("windowNumber=" + std::to_string(xid) + " frame=" +
                      WindowPlacement::frame(w->gobj()).text() + " screen=television visible=" +
                      (w->get_visible() ? "true" : "false") + " key=" + (w->is_active() ? "true" : "false"));
    }
    if (shown_->notified) out.push_back("windowNumber=0 frame=notification screen=desktop visible=true key=false");
    return out;
}

// True with no offer up or no television window; otherwise it depends on the input hint actually
// found on that window.
bool BigScreenCardSurfaces::actsOnFirstClick() const {
    // The overlay is part of the main window, and the television's window
    // refuses the keyboard: no surface waits for focus before a click acts.
    return !shown_ || !shown_->window || refusesInput(shown_->window->gobj());
}

}  // namespace orlen
