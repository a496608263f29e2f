/*
 * Decides whether the Coming Soon body has anything to show and describes it as rows: a header,
 * the chosen layout's rows and a footer. rows() takes one copy of the feed and gives it to the
 * makers, which build the widgets later by calling the static header() and footer(). Choices made
 * on the capsules go straight to the model, and nothing here is updated in place.
 */
#include "ComingSoonScreen/ComingSoonSection.hpp"

#include <gtkmm/box.h>

#include "ComingSoonScreen/CSAgenda.hpp"
#include "ComingSoonScreen/CSCapsules.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "UpNext/ArrivalsStore.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {

// Reads the first chord of the first layout's command and lets its modifiers stand for all the
// layout keys, so the table must hold that command with at least one chord. The table's `command`
// becomes Ctrl and its `control` becomes Super: a chord with `command` and `option` gives
// Ctrl+Alt.
Gdk::ModifierType ComingSoonSection::layoutKeys() {
    const KeyCombo& chord = CommandTable::find(CommandTable::comingSoonLayout(0))->chords.front();
    auto mask = static_cast<Gdk::ModifierType>(0);
    if (chord.command) mask |= Gdk::ModifierType::CONTROL_MASK;
    if (chord.option) mask |= Gdk::ModifierType::ALT_MASK;
    if (chord.control) mask |= Gdk::ModifierType::SUPER_MASK;
    if (chord.shift) mask |= Gdk::ModifierType::SHIFT_MASK;
    return mask;
}

using W = CSText::Weight;

ComingSoonSection::ComingSoonSection(const CSContext& context, bool titled, Views views)
    : context_(context), titled_(titled), views_(std::move(views)) {}

// Asks the stores and not the feed, so the chosen filter has no say: a feed with nothing in it
// still gets its header, and with it the capsules to change the filter.
bool ComingSoonSection::shows() const {
    return !context_.services.up.shows->empty() || !context_.services.arrivals.upcoming().empty();
}

// An index past the last layout is ignored.
void ComingSoonSection::pickLayout(ComingSoonModel& model, std::size_t index) {
    if (index < ComingSoonLayout::allCases.size()) model.select(ComingSoonLayout::allCases[index]);
}

// A credit led by "licensed" reads on from the one before it, so it gets no dot. For leads "A",
// "licensed", "B" only index 2 is set apart; index 0 has nothing before it.
bool ComingSoonSection::separated(const std::vector<ComingSoonFeed::Credit>& credits, std::size_t index) {
    return index >= 1 && index < credits.size() && credits[index].lead != "licensed";
}

std::vector<CSRow> ComingSoonSection::rows(double gap) const {
    std::vector<CSRow> out;
    if (!shows()) return out;
    // Rows may be made long after this call, when they scroll into view. Sharing one copy keeps
    // them all on the same feed even if the model has moved on.
    auto feed = std::make_shared<const ComingSoonFeed>(context_.model().feed.get());
    const ComingSoonLayout layout = context_.model().layout.get();
    // The key names the layout and the filter because the header draws both as chosen, so changing
    // either gives a different key. The maker holds copies and not the section, which the screen
    // replaces at each rebuild.
    out.push_back(CSRow{"section-header-" + std::string(layout.id()) + "-" +
                            std::string(context_.model().filter->id()),
                        [feed, c = context_, titled = titled_]() -> Gtk::Widget* { return header(*feed, c, titled); },
                        gap, [](double) { return 60.0; }});
    std::vector<CSRow> body;
    // With no view for another layout the body stays empty and only the header and footer remain,
    // which is how the screen notices that the layout is missing.
    if (layout == ComingSoonLayout::agenda)
        body = CSAgenda::rows(feed, context_, spacing);
    else if (views_.layout)
        body = views_.layout(layout, feed, context_, spacing);
    out.insert(out.end(), body.begin(), body.end());
    // The height estimate allows 16 for each note and one line more for the credits: three notes
    // give 64.
    if (!feed->notes.empty() || !feed->credits.empty())
        out.push_back(CSRow{"section-footer", [feed, c = context_]() -> Gtk::Widget* { return footer(*feed, c); },
                            spacing, [n = feed->notes.size()](double) { return 16.0 * double(n + 1); }});
    return out;
}

Gtk::Box* ComingSoonSection::header(const ComingSoonFeed& feed, const CSContext& c, bool titled) {
    auto& model = c.model();
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    header->set_name("comingsoon-header");
    if (titled) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* title = CSText::make(feed.title, {20, W::semibold, c.palette.textPrimary, 1, false, true});
        auto* sub = CSText::make(feed.subtitle, {12, W::regular, c.palette.textSecondary, 1});
        title->set_valign(Gtk::Align::BASELINE);
        sub->set_valign(Gtk::Align::BASELINE);
        line->append(*title);
        line->append(*sub);
        header->append(*line);
    } else {
        header->append(*CSText::make(feed.subtitle, {13, W::regular, c.palette.textSecondary, 1}));
    }
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    std::vector<CSCapsule> layouts;
    for (auto l : ComingSoonLayout::allCases) {
        ComingSoonLayout layout(l);
        layouts.push_back({std::string(layout.id()), std::string(layout.title()), std::string(layout.symbol())});
    }
    // The capsule hands back its id, and an id that names no layout changes nothing. `model` is
    // captured by reference and outlives the row, so the click reaches the live model.
    auto* layoutRow = Gtk::make_managed<CSCapsules>(
        layouts, std::string(model.layout->id()), "comingsoon.layout", c, std::nullopt,
        [&model](const std::string& id) {
            if (auto layout = ComingSoonLayout::fromId(id)) model.select(*layout);
        });
    layoutRow->set_tooltip_text(layoutHelp);
    line->append(*layoutRow);
    // The empty expanding box takes the spare width and pushes the filter capsules to the far end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    line->append(*space);
    std::vector<CSCapsule> filters;
    for (auto f : ComingSoonFilter::allCases) {
        ComingSoonFilter filter(f);
        filters.push_back({std::string(filter.id()), std::string(filter.title()), std::nullopt});
    }
    line->append(*Gtk::make_managed<CSCapsules>(filters, std::string(model.filter->id()), "comingsoon.filter", c,
                                                std::nullopt, [&model](const std::string& id) {
                                                    // Sets the published value directly, whereas a
                                                    // layout goes through select().
                                                    if (auto filter = ComingSoonFilter::fromId(id)) model.filter = *filter;
                                                }));
    header->append(*line);
    return header;
}

// May return null; the page's row wrapper passes that on without setting margins.
Gtk::Box* ComingSoonSection::footer(const ComingSoonFeed& feed, const CSContext& c) {
    if (feed.notes.empty() && feed.credits.empty()) return nullptr;
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    footer->set_name("comingsoon-footer");
    for (const auto& note : feed.notes) footer->append(*CSText::make(note, {11, W::regular, c.palette.textSecondary}));
    if (!feed.credits.empty()) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        row->set_name("comingsoon-credits");
        for (std::size_t i = 0; i < feed.credits.size(); ++i) {
            const auto& credit = feed.credits[i];
            if (separated(feed.credits, i))
                row->append(*CSText::make("\u00B7", {11, W::regular, c.palette.textSecondary, 1, false, true}));
            row->append(*CSText::make(credit.lead, {11, W::regular, c.palette.textSecondary, 1, false, true}));
            // The click comes after this function has returned, so the opener and the address are
            // copied into the button. With no opener set, the link does nothing.
            auto open = c.services.open;
            auto* link = Gtk::make_managed<CSButton>(
                CSShape::Look{}, CSText::make(credit.linkText, {11, W::regular, c.palette.link, 1, true, true}),
                [open, url = credit.url] {
                    if (open) open(url);
                });
            row->append(*link);
        }
        footer->append(*row);
    }
    return footer;
}

}  // namespace orlen
