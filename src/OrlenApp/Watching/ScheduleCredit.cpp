/*
 * Builds the one-line credit for schedule data as a horizontal row of plain labels and links in
 * turn, the two addresses being read from the configured TVmaze credits. Two local helpers make
 * and name the pieces, and the appends at the end alone set the reading order.
 */
#include "Watching/ScheduleCredit.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "MediaMetadata/TVmaze.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Settings/WebLink.hpp"

namespace orlen {

Gtk::Box* ScheduleCredit::make(const SettingsContext& links, const Palette& palette, const Defaults& defaults) {
    const auto credits = TVmaze::Credits::configured(defaults);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    row->set_name("upnext-credit");
    auto words = [&](const std::string& what, const char* name) {
        auto* l = Gtk::make_managed<Gtk::Label>(what);
        l->set_name(name);
        l->set_xalign(0);
        TextStyles::apply(*l, 12, Pango::Weight::NORMAL, palette.textSecondary);
        l->set_valign(Gtk::Align::CENTER);
        return l;
    };
    auto link = [&](const std::string& title, const std::string& url, const char* name) {
        auto* l = Gtk::make_managed<WebLink>(links, title, url, palette);
        l->set_name(name);
        l->set_valign(Gtk::Align::CENTER);
        // Each link gets a provider of its own, which sets the type size and takes away the
        // button's padding and minimum height, so that it sits in the line like the words beside
        // it.
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data("button { font-size: 12pt; padding: 0; min-height: 0; }");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        l->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        G_GNUC_END_IGNORE_DEPRECATIONS
        return l;
    };
    row->append(*words("Schedule data from", "upnext-credit-from"));
    row->append(*link("TVmaze", credits.siteURL, "upnext-credit-tvmaze"));
    row->append(*words("under", "upnext-credit-under"));
    row->append(*link("CC BY-SA 4.0", credits.licenseURL, "upnext-credit-license"));
    row->append(*words(std::string("\u00B7 ") + TVmaze::modificationNote, "upnext-credit-note"));
    return row;
}

}  // namespace orlen
