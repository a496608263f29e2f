/*
 * Produces the main window's style sheet as text and hands it to the display, and gives single
 * widgets rules of their own. The sheet is made of two layers: shapes, sizes and fixed colours
 * that hold in both schemes, then one block of palette colours for each scheme class. A view
 * changes scheme by changing the class on an ancestor, with no need to rebuild the text.
 */
#include "MainWindow/MainWindowStyle.hpp"

#include <cstdio>
#include <sstream>

#include <gtkmm.h>

#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {
// Each selector starts with the scheme's class, so a rule reads ".orlen-light .orlen-divider" and
// matches only widgets inside an ancestor that carries it. A class on the divider itself would not
// match. Notices and offers take palette colours only within the docked bar; the pill keeps its
// white text in both schemes because its dark ground is fixed as well.
void schemeRules(std::ostringstream& css, const char* scheme, const Palette& p) {
    std::string s = std::string(".") + scheme;
    css << s << " .orlen-docked-bar { background-color: " << p.surface.cssHex() << "; color: " << p.textPrimary.cssHex()
        << "; }\n"
        << s << " .orlen-docked-bar .orlen-notice, " << s << " .orlen-docked-bar .orlen-offer-text { color: " << p.textSecondary.cssHex() << "; }\n"
        << s << " .orlen-divider { background-color: " << p.textSecondary.cssRGBA(0.18) << "; }\n"
        << s << " .orlen-surface-placeholder { background-color: " << p.background.cssHex()
        << "; color: " << p.textSecondary.cssHex() << "; }\n"
        << s << " .orlen-shelf-home { color: " << p.textPrimary.cssHex() << "; }\n"
        << s << " .orlen-failure-card { background-color: " << p.background.cssHex() << "; color: "
        << p.textPrimary.cssHex() << "; }\n"
        << s << " .orlen-failure-detail, " << s << " .orlen-failure-note, " << s
        << " .orlen-failure-icon { color: " << p.textSecondary.cssHex() << "; }\n"
        << s << " .orlen-failure-card button.orlen-failure-primary { background-color: " << p.accent.cssHex()
        << "; color: " << p.onAccent.cssHex() << "; }\n"
        << s << " .orlen-failure-card button.orlen-failure-secondary { background-color: "
        << p.textSecondary.cssRGBA(0.22) << "; color: " << p.textPrimary.cssHex() << "; }\n"
        << s << " .orlen-failure-card button:focus-visible, " << s
        << " .orlen-failure-card button:focus { outline: 4px solid " << p.textPrimary.cssHex()
        << "; outline-offset: 4px; }\n";
}
}  // namespace

// The order of the rules matters. ".orlen-failure-card button" and ".orlen-failure-tv button" are
// equally specific, so the television rule wins only by coming later, which raises the type from
// 22px to 32px. The television title and detail win by naming two classes against one, 54px over
// 34px for the title. A general button rule moved below the television ones would undo their
// sizes.
std::string MainWindowStyle::css() {
    std::ostringstream css;
    css << ".orlen-channel-screen { background-color: #000000; }\n"
           ".orlen-docked-bar { padding: 7px 14px; }\n"
           ".orlen-divider { min-width: 1px; min-height: 1px; }\n"
           ".orlen-bar button { background: none; border: none; box-shadow: none; outline: none; color: inherit;"
           " padding: 2px 4px; min-height: 0; min-width: 0; }\n"
           ".orlen-bar button:hover { background-color: rgba(127,127,127,0.16); border-radius: 6px; }\n"
           ".orlen-bar .orlen-name { font-weight: 600; font-size: 13pt; }\n"
           ".orlen-bar .orlen-notice { font-family: monospace; font-size: 9pt; }\n"
           ".orlen-bar .orlen-offer-text { font-size: 9pt; }\n"
           ".orlen-pill { padding: 9px 16px; border-radius: 9999px; background-color: rgba(36,36,40,0.72);"
           " border: 1px solid rgba(255,255,255,0.12); box-shadow: 0 6px 18px rgba(0,0,0,0.4); color: #ffffff; }\n"
           ".orlen-pill .orlen-notice, .orlen-pill .orlen-offer-text { color: rgba(255,255,255,0.70); }\n"
           ".orlen-hot-zone { background: transparent; }\n"
           // The failure card is read from the sofa: large type, large buttons.
           ".orlen-failure-column { padding: 48px; }\n"
           ".orlen-failure-icon { margin-bottom: 24px; }\n"
           ".orlen-failure-title { font-size: 34px; font-weight: 700; margin-bottom: 16px; }\n"
           ".orlen-failure-detail { font-size: 22px; margin-bottom: 36px; }\n"
           ".orlen-failure-card button { font-size: 22px; font-weight: 600; padding: 14px 34px; border-radius: 14px;"
           " border: none; box-shadow: none; background-image: none; text-shadow: none; min-width: 200px; }\n"
           ".orlen-failure-note { font-size: 20px; margin-top: 24px; }\n"
           ".orlen-failure-tv .orlen-failure-title { font-size: 54px; }\n"
           ".orlen-failure-tv .orlen-failure-detail { font-size: 32px; }\n"
           ".orlen-failure-tv button { font-size: 32px; padding: 20px 48px; min-width: 300px; }\n"
           ".orlen-failure-tv .orlen-failure-note { font-size: 28px; }\n"
           ".orlen-shelf-home { font-size: 12pt; font-weight: 600; padding: 5px 10px; border-radius: 9999px;"
           " background-color: rgba(127,127,127,0.28); border: none; box-shadow: none; }\n";
    // Both schemes are written out side by side, so light and dark views can be on the display at
    // once. These blocks set colours only, apart from the focus outline, and leave the sizes above
    // untouched.
    schemeRules(css, lightClass, Palette::light());
    schemeRules(css, darkClass, Palette::dark());
    return css.str();
}

// Passes the function itself and not its text, so the sheet is produced by whoever calls it.
void MainWindowStyle::install() {
    qx::QXDisplayStyle::install(gdk_display_get_default(), "orlen-main-window", &MainWindowStyle::css);
}

// Each call adds a further provider and leaves earlier ones in place, so rules build up on a
// widget instead of being replaced; call it while the widget is being built. The selector has to
// name the widget's own CSS node, such as "box" or "label", since the provider is attached to that
// widget's context alone.
void MainWindowStyle::styleWidget(Gtk::Widget& widget, const std::string& css) {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(css);
    widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace orlen
