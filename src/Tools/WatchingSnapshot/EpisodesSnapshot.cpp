/*
 * Draws the checklist and the links button through the caller's Writer, once per scheme, and
 * leaves the opened links menu to MenuKitShots in a single call that yields both schemes. The
 * shows, the queue and the checklist's time all derive from the one `now`, so the same moment is
 * used throughout. After the opening check for a show, a failed picture does not stop the others,
 * and the first failing status is returned.
 */
#include "WatchingSnapshot/EpisodesSnapshot.hpp"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "MenuKit/MenuKitBridge.hpp"
#include "MenuKitSnapshot/MenuKitShots.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXMenuKitPreview.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "Watching/EpisodeChecklist.hpp"
#include "Watching/TitleLinksMenu.hpp"

namespace orlen {

// The queue is built once, for the same moment that now() reports, and never changes afterwards
// because both edits are refused.
EpisodesSnapshot::FixtureTicks::FixtureTicks(double now) : now_(now), queue_(UpNextLedgerStore::fixtureQueue(now)) {}

int EpisodesSnapshot::write(const std::filesystem::path& folder, double now, const Writer& write, std::ostream& out,
                            std::ostream& err) {
    int status = 0;
    FixtureTicks ticks(now);
    const auto shows = UpNextLedgerStore::fixtureShows(now);
    // Has to come before shows.front() below, which is undefined on an empty list; nothing has
    // been drawn yet at this point.
    if (shows.empty()) {
        err << "snapshot: no fixture show\n";
        return 2;
    }
    for (bool dark : {false, true}) {
        const std::string name = std::string("episode-checklist-") + (dark ? "dark" : "light");
        EpisodeChecklist panel(shows.front(), Palette::forScheme(dark), ticks, EpisodeChecklist::Options{"en_US"});
        const int written = write(panel, EpisodeChecklist::width, dark, folder, name, 0.2);
        // A path is printed only for a picture that was written, so the output lists no missing
        // file.
        if (written == 0)
            out << (folder / (name + ".png")).string() << "\n";
        else if (status == 0)
            status = written;
    }
    // The button itself, closed, beside the film's title.
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    for (bool dark : {false, true}) {
        const std::string name = std::string("links-button-") + (dark ? "dark" : "light");
        const Palette& palette = Palette::forScheme(dark);
        Gtk::Box ground(Gtk::Orientation::HORIZONTAL, 8);
        auto css = Gtk::CssProvider::create();
        // A bare box has no ground of its own. The provider is added to this box's own style
        // context, so the padding and colours of the rule are not applied to boxes inside the
        // button.
        css->load_from_data("box { background: " + palette.background.cssHex() + "; color: " +
                            palette.textPrimary.cssHex() + "; padding: 20px 14px; }");
        ground.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        TitleLinksMenu::Options options;
        options.palette = &palette;
        ground.append(*Gtk::make_managed<TitleLinksMenu>("TEST: Sample film 1", TitleLinks::Kind::film, 900001,
                                                         std::string("tt0000001"), popups, options));
        const int written = write(ground, 200, dark, folder, name, 0.2);
        if (written == 0)
            out << (folder / (name + ".png")).string() << "\n";
        else if (status == 0)
            status = written;
    }
    // The links of a film with both ids, as its menu opens.
    const auto links = TitleLinks::links("TEST: Sample film 1", TitleLinks::Kind::film, 900001,
                                         std::string("tt0000001"), TitleLinks::Hosts{});
    // The menu is only drawn, so choosing a link does nothing.
    auto sections = TitleLinksMenu::sectionsFor(links, [](const std::string&) {});
    auto written = MenuKitShots::writeShotItems(
        folder, {{"links-menu", qx::QXMenuKitPreview::actions(sections, "Links", std::string("IMDb"))}});
    for (const auto& path : written) out << path << "\n";
    // The count is the only sign of failure here: one item has to give two paths, light and dark.
    // A status from an earlier picture is kept over this one.
    if (written.size() != 2) {
        err << "snapshot: could not write the links menu\n";
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace orlen
