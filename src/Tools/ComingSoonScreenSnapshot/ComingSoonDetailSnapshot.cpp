/*
 * Builds a Coming Soon model on a manual timeline, waits for its feed to fill, picks one film, one
 * show and the fullest day, and hands each detail page to the writer in both schemes. The model,
 * the services and the channel state are shared by all the pictures; the context and the view are
 * made anew for each.
 */
#include "ComingSoonScreenSnapshot/ComingSoonDetailSnapshot.hpp"

#include <ostream>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ComingSoonScreen/CSDetailSheet.hpp"
#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace orlen {

int ComingSoonDetailSnapshot::write(const std::filesystem::path& folder, const Sources& s, const Writer& write,
                                    std::ostream& out, std::ostream& err) {
    auto time = std::make_shared<ManualTimeline>(s.now);
    MeshRoutes routes;
    // Not verifying: the trace keeps and writes nothing.
    ComingSoonTrace trace(false, time, folder / ".comingsoon-trace");
    Defaults& defaults = s.defaults;
    // The routes, the timeline and the trace are declared before the model, so they are destroyed
    // after it.
    ComingSoonModel model(ComingSoonModel::Services{
        s.upNext, s.arrivals, s.ledger, routes, time, defaults,
        [&defaults](const std::string& id) { return ChannelCatalog::channel(id, defaults); },
        ChannelSearch::publicSites(), ComingSoonModel::hostCalendar, ComingSoonSources{}, trace, std::nullopt,
        [](const std::string&) {}});
    // The days are not waited for; the test below catches a feed that ended up without one, or a
    // wait that ran out.
    MainQueue::runUntil([&] { return !model.feed->films.empty() && !model.feed->shows.empty(); }, 20);
    const ComingSoonFeed& feed = model.feed.get();
    const ComingSoonFeed::Day* busy = nullptr;
    // The strict comparison keeps the earlier day on a tie: with 2, 5 and 5 entries the second day
    // is taken.
    for (const auto& d : feed.days)
        if (!busy || d.entries.size() > busy->entries.size()) busy = &d;
    if (feed.films.empty() || feed.shows.empty() || !busy) {
        err << "snapshot: the fixture feed has no film, show or day\n";
        return 2;
    }
    CSPress press(false);
    // A still picture: no menu in it is pressed, so its clock never moves.
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), std::make_shared<ManualClock>()};
    CSServices services{model, s.upNext, s.arrivals, press, popups, s.notices};
    services.artwork = s.artwork;
    services.channelOf = [&defaults](const std::string& id) { return ChannelCatalog::channel(id, defaults); };
    services.open = [](const std::string&) {};  // the pictures press nothing
    ChannelState channels(std::string("channels"), defaults);
    const std::vector<std::pair<std::string, ComingSoonModel::Detail>> pages{
        {"film", ComingSoonModel::Detail::film(feed.films.front().id)},
        {"show", ComingSoonModel::Detail::show(feed.shows.front().showID)},
        {"day", ComingSoonModel::Detail::day(busy->key)}};
    int status = 0;
    // Light comes first: three light pictures, then three dark ones, from "detail-film-light" to
    // "detail-day-dark".
    for (bool dark : {false, true})
        for (const auto& [page, detail] : pages) {
            const Palette& palette = Palette::forScheme(dark);
            const CSContext context{services, channels, palette};
            // The sheet's column on its ground, padded as in the sheet.
            CSShape::Look ground = CSShape::padded(18);
            ground.fill = palette.background;
            CSShape view(ground, CSDetailSheet::content(detail, context));
            const std::string name = "detail-" + page + (dark ? "-dark" : "-light");
            // A failure does not stop the loop: if the second picture returns 3 and the fourth 5,
            // the others are still tried and 3 is returned.
            const int written = write(view, CSDetailSheet::width, dark, folder, name, 0.2);
            if (written == 0)
                out << (folder / (name + ".png")).string() << "\n";
            else if (status == 0)
                status = written;
        }
    return status;
}

}  // namespace orlen
