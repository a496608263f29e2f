/*
 * Gives the app's dialogs and menus their look and wording on top of the menu kit. The card,
 * notice, confirm and prompt calls first check the thread, then hand their content to run, which
 * adds the style and a parent window and returns the user's answer. Building content and reading
 * an answer are separate functions that open no dialog, so they can be used without showing one.
 * The updater's prompts go through the same notice and confirm.
 */
#include "MenuKit/MenuKitBridge.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <ostream>
#include <vector>

#include <cairo.h>
#include <gdkmm/memorytexture.h>
#include <glibmm/bytes.h>
#include <gtkmm/window.h>

#include "Core/Json.hpp"
#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "OrlenMarkKit/OrlenMarkPaths.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "Updater/QXUpdate.hpp"

namespace orlen {

namespace {

qx::QXColor qxColor(const MenuKitBridge::Rgba& c) { return {c.r, c.g, c.b, c.a}; }

// The product's mark, drawn once as the app's icon image.
Glib::RefPtr<Gdk::Texture> appIcon() {
    static Glib::RefPtr<Gdk::Texture> icon = [] {
        constexpr int size = 64;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        OrlenMarkArt art;
        art.variant = OrlenMarkArt::Variant::icon;
        art.palette = std::string(OrlenMarkPaths::shipped);
        art.color = qx::QXColor::hex(0x1d1d1f);
        art.ground = qx::QXColor::hex(0xffffff);
        art.paint(cr, size, size);
        cairo_destroy(cr);
        // Finishes any pending drawing, so that the pixels read directly below are complete.
        cairo_surface_flush(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // The bytes are copied here, which is why the surface can be destroyed before the texture
        // is made. A stride of 256 over 64 rows gives 16384 bytes.
        auto bytes = Glib::Bytes::create(cairo_image_surface_get_data(surface), static_cast<gsize>(stride * size));
        cairo_surface_destroy(surface);
        // Cairo keeps ARGB32 as premultiplied native-endian words, which on a little-endian
        // machine lie in memory as blue, green, red, alpha. Another format here would swap the
        // colour channels.
        return Glib::RefPtr<Gdk::Texture>(Gdk::MemoryTexture::create(size, size, Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED, bytes, stride));
    }();
    return icon;
}

// True tells the caller to return at once without a dialog. The log line comes before the assert
// because the assert ends a debug build; where asserts are compiled out, the caller goes on to its
// fallback answer.
bool offMainThread(const char* what) {
    if (MainQueue::isMainThread()) return false;
    Log::line(std::string("MenuKitBridge: ") + what + " called off the main thread; nothing shown");
    assert(!"MenuKitBridge dialogs run on the main thread only");
    return true;
}

qx::QXDialogResult run(qx::QXDialog& dialogs, const qx::QXDialogContent& content) {
    // The parent is looked up at each call, so a dialog stands over the window that is active when
    // it opens.
    return dialogs.runModal(content, MenuKitBridge::style(), MenuKitBridge::parentFor(MenuKitBridge::activeWindow()));
}

}  // namespace

qx::QXMenuTheme MenuKitBridge::theme(const Palette& p, bool dark) {
    const Tokens t = tokens(p, dark);
    // The colours are matched by position alone and share one type, so two swapped arguments would
    // still compile and show up only as wrong colours.
    return qx::QXMenuTheme::make(qxColor(t.panel), qxColor(t.ink), qxColor(t.muted), qxColor(t.line), qxColor(t.hover),
                                 qxColor(t.accent), qxColor(t.accentInk), qxColor(t.accentSoft), qxColor(t.onAccent),
                                 qxColor(t.danger), qxColor(t.onDanger), qxColor(t.dangerInk), qxColor(t.bg), 10);
}

qx::QXMenuStyle MenuKitBridge::style() {
    // Carries the light and the dark theme together, whatever the current appearance is. The style
    // is built anew for each call; the icon is the part that is shared.
    qx::QXMenuStyle s;
    s.light = theme(Palette::light(), false);
    s.dark = theme(Palette::dark(), true);
    s.material = qx::QXMenuMaterial::solid;
    s.brand = "Orlen Player";
    s.mark = appIcon();
    return s;
}

qx::QXDialogContent MenuKitBridge::noticeContent(const std::string& title, const std::string& message) {
    return {title, message, "OK"};
}

qx::QXDialogContent MenuKitBridge::confirmContent(const std::string& title, const std::string& message,
                                                  const std::string& verb, const std::string& cancel, bool destructive) {
    // The destructive flag is set by name after the four texts, which are filled in by position.
    qx::QXDialogContent c{title, message, verb, cancel};
    c.destructive = destructive;
    return c;
}

qx::QXDialogContent MenuKitBridge::promptContent(const std::string& title, const std::string& message,
                                                 const std::string& verb, const std::string& placeholder,
                                                 const std::string& initial) {
    // The cancel text is fixed here, unlike in confirmContent, where the caller gives it.
    qx::QXDialogContent c{title, message, verb, std::string("Cancel")};
    c.field = qx::QXDialogContent::Field{placeholder, initial};
    return c;
}

// Cancelling and confirming a forbidden empty field both come back as no value. With allowsEmpty
// an empty confirmed field gives an empty string, so callers must test the optional and not the
// text. Nothing is trimmed: a single space counts as an answer.
std::optional<std::string> MenuKitBridge::promptAnswer(const qx::QXDialogResult& result, bool allowsEmpty) {
    if (result.kind != qx::QXDialogResult::Kind::confirmed) return std::nullopt;
    std::string text = result.text.value_or("");
    if (text.empty() && !allowsEmpty) return std::nullopt;
    return text;
}

qx::QXDialogResult MenuKitBridge::card(qx::QXDialog& dialogs, const qx::QXDialogContent& content) {
    // Off the main thread the caller gets the same result as from a cancelled dialog, so it needs
    // no separate case for it.
    if (offMainThread("card")) return qx::QXDialogResult::canceled();
    return run(dialogs, content);
}

void MenuKitBridge::notice(qx::QXDialog& dialogs, const std::string& title, const std::string& message) {
    if (offMainThread("notice")) return;
    run(dialogs, noticeContent(title, message));
}

bool MenuKitBridge::confirm(qx::QXDialog& dialogs, const std::string& title, const std::string& message,
                            const std::string& verb, const std::string& cancel, bool destructive) {
    if (offMainThread("confirm")) return false;
    // Only an explicit confirmation counts as yes; every other kind of result gives false.
    return run(dialogs, confirmContent(title, message, verb, cancel, destructive)).kind ==
           qx::QXDialogResult::Kind::confirmed;
}

std::optional<std::string> MenuKitBridge::prompt(qx::QXDialog& dialogs, const std::string& title,
                                                 const std::string& message, const std::string& verb,
                                                 const std::string& placeholder, const std::string& initial,
                                                 bool allowsEmpty) {
    if (offMainThread("prompt")) return std::nullopt;
    return promptAnswer(run(dialogs, promptContent(title, message, verb, placeholder, initial)), allowsEmpty);
}

// Picks the window a dialog is attached to, or null for none. A hidden window is refused, and so
// is a modal one that itself stands over another; a modal window with no window under it still
// qualifies.
Gtk::Window* MenuKitBridge::parentFor(Gtk::Window* active) {
    if (!active || !active->get_visible()) return nullptr;
    // A sheet here is a modal window standing over another one.
    if (active->get_modal() && active->get_transient_for()) return nullptr;
    return active;
}

// Null when none of the app's windows is active, for instance while another app has the focus;
// parentFor passes that null on and the dialog opens without a parent.
Gtk::Window* MenuKitBridge::activeWindow() {
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (w->is_active()) return w;
    return nullptr;
}

void MenuKitBridge::UpdatePrompts::notice(const std::string& title, const std::string& message) {
    MenuKitBridge::notice(dialogs_, title, message);
}

bool MenuKitBridge::UpdatePrompts::confirm(const std::string& title, const std::string& message,
                                           const std::string& verb, const std::string& cancel) {
    // An updater question is never marked destructive.
    return MenuKitBridge::confirm(dialogs_, title, message, verb, cancel, false);
}

std::string MenuKitBridge::UpdaterWords::upToDateBody(int build, const std::string& version,
                                                      const std::optional<std::string>& published) {
    // Build 42 of version 1.3 published "today" reads "Build 42 (v1.3) is the newest published
    // build, published today."; with no published text the sentence ends after "build".
    std::string s = "Build " + std::to_string(build) + " (v" + version + ") is the newest published build";
    if (published) s += ", published " + *published;
    return s + ".";
}

std::string MenuKitBridge::UpdaterWords::availableBody(const std::string& version, int build) {
    return "v" + version + " (" + std::to_string(build) + ") is ready. Install it now? The app will relaunch.";
}

}  // namespace orlen
