/*
 * Builds a menu button whose rows open outside pages about one title. The public constructors lead
 * into the private one: the shorter fills in default options, the longer works out the links, and
 * the private one hands rows, face and accessible name to OActionMenu and keeps the links and the
 * tip's words. Choosing a row runs the Open callback, which is openInBrowser() unless the options
 * bring another.
 */
#include "Watching/TitleLinksMenu.hpp"

#include <giomm/appinfo.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/tooltip.h>

#include "MenuKit/SymbolView.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

std::vector<TitleLinks::Link> linksOf(const std::string& title, TitleLinks::Kind kind,
                                      std::optional<std::int64_t> tmdbID, const std::optional<std::string>& imdbID,
                                      const TitleLinks::Hosts& hosts) {
    return TitleLinks::links(title, kind, tmdbID, imdbID, hosts);
}

}  // namespace

bool TitleLinksMenu::openInBrowser(const std::string& url) {
    // A failed launch is reported by giomm as a Glib::Error; turning it into false keeps the
    // exception out of the menu's row handler. The default callback drops the result, so there the
    // log line is the only trace.
    try {
        return Gio::AppInfo::launch_default_for_uri(url);
    } catch (const Glib::Error& e) {
        Log::line("Links: no handler took the address: " + std::string(e.what()));
        return false;
    }
}

std::string TitleLinksMenu::tooltip(const std::string& title) {
    return "Open " + title + " on IMDb, Rotten Tomatoes and more";
}

std::vector<qx::QXMenuSection> TitleLinksMenu::sectionsFor(const std::vector<TitleLinks::Link>& links, Open open) {
    std::vector<qx::QXMenuAction> rows;
    for (const auto& link : links) {
        qx::QXMenuAction::Options options;
        options.id = link.site;
        // Each row keeps its own copy of the callback and the address, because it runs long after
        // this loop's references have ended.
        rows.emplace_back(link.site, options, [open, url = link.url] { open(url); });
    }
    return {qx::QXMenuSection(std::move(rows))};
}

Gtk::Widget& TitleLinksMenu::makeLabel(const Palette& palette) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    box->set_margin_start(6);
    box->set_margin_end(6);
    box->set_margin_top(3);
    box->set_margin_bottom(3);
    auto* words = Gtk::make_managed<Gtk::Label>();
    // The markup is fixed text, so nothing in it needs escaping; a title placed here would.
    words->set_markup("<span size=\"11pt\">Links</span>");
    box->append(*words);
    box->append(*Gtk::make_managed<SymbolView>("chevron.down", 8, palette.textPrimary));
    return *box;
}

TitleLinksMenu::TitleLinksMenu(const std::string& title, TitleLinks::Kind kind, std::optional<std::int64_t> tmdbID,
                               const std::optional<std::string>& imdbID, qx::QXPopupPresenter& presenter)
    : TitleLinksMenu(title, kind, tmdbID, imdbID, presenter, Options{}) {}

TitleLinksMenu::TitleLinksMenu(const std::string& title, TitleLinks::Kind kind, std::optional<std::int64_t> tmdbID,
                               const std::optional<std::string>& imdbID, qx::QXPopupPresenter& presenter,
                               Options options)
    : TitleLinksMenu(title, linksOf(title, kind, tmdbID, imdbID, options.hosts), presenter, options) {}

// Base classes are initialised before members, so sectionsFor() reads `links` while it is still
// filled, and only then is it moved into links_. An empty options.open is replaced here, so no row
// is left with a callback that cannot be called.
TitleLinksMenu::TitleLinksMenu(const std::string& title, std::vector<TitleLinks::Link> links,
                               qx::QXPopupPresenter& presenter, const Options& options)
    : Glib::ObjectBase("OrlenTitleLinksMenu"),
      OActionMenu(accessibilityLabel(title),
                  sectionsFor(links,
                              options.open ? options.open : Open([](const std::string& url) { openInBrowser(url); })),
                  makeLabel(options.palette ? *options.palette : Palette::light()), presenter),
      links_(std::move(links)),
      tooltip_(tooltip(title)) {
    // The tip is handed over when the pointer asks for it: setting its text
    // up front has the toolkit look where the pointer is at once (a round
    // trip to the display for each menu made). The tip's words also describe
    // the button to assistive technology, as a set tooltip text would.
    set_has_tooltip(true);
    // The closing false connects the handler ahead of the default one, and returning true tells
    // the toolkit to show the tip.
    signal_query_tooltip().connect(
        [this](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tip) {
            tip->set_text(tooltip_);
            return true;
        },
        false);
    // The -1 ends the variable list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, tooltip_.c_str(), -1);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    set_hexpand(false);
}

}  // namespace orlen
