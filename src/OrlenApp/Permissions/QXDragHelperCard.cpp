/*
 * Builds the card's widget tree once and afterwards only restyles and refills it from the model.
 * The constructor creates the children without their state-dependent colours, texts and
 * visibility; update() derives those from the model, the colour scheme and the reduced-motion
 * setting, and can run any number of times. The drag layer covers the tile and the copy link lies
 * above that layer, both working on the same command source. The bobbing of the status symbol
 * waits for a flag that a posted turn of the main loop sets after the card is mapped.
 */
#include "OrlenApp/Permissions/QXDragHelperCard.hpp"

#include <gtkmm/overlay.h>

#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace qx {

QXDragHelperCard::QXDragHelperCard(QXDragHelperModel& model, std::function<void()> onBack)
    : QXDragLook(model, std::move(onBack), false) {
    add_css_class("qx-drag-card");
    set_size_request(width, height);

    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    card->add_css_class("qx-card");
    card->set_hexpand(true);
    card->set_vexpand(true);
    set_child(*card);

    back_ = Gtk::make_managed<Gtk::Button>();
    back_->add_css_class("qx-card-back");
    back_->set_has_frame(false);
    back_->set_size_request(32, 32);
    // Both this button and the column are aligned to the bottom. The margin of 8 plus half of 32
    // puts the circle's centre 24 above that line, which is also half of the tile's 48.
    back_->set_valign(Gtk::Align::END);
    back_->set_margin_bottom(8);  // its circle lines up with the 48-tall tile
    back_->set_focus_on_click(false);
    // The glyph starts with a blank colour; update() gives it the real one, as it does for the
    // status symbol.
    chevron_ = Gtk::make_managed<QXSymbolGlyph>("chevron.left", 13, QXColor{});
    back_->set_child(*chevron_);
    back_->signal_clicked().connect([this] {
        if (onBack_) onBack_();
    });
    card->append(*back_);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->set_hexpand(true);
    // Padding and border take 34 of the card's 132, leaving 98. The head row (36), the gap (10)
    // and the tile (48) need 94, so the spare 4 falls above the head row and the tile keeps its
    // place at the bottom.
    column->set_valign(Gtk::Align::END);
    auto* headRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    headRow->set_margin_start(12);
    headRow->set_size_request(-1, 36);
    status_ = Gtk::make_managed<Gtk::Overlay>();
    status_->add_css_class("qx-card-status");
    status_->set_size_request(36, 32);
    status_->set_valign(Gtk::Align::CENTER);
    status_->set_can_target(false);
    hideFromAccessibility(*status_);
    symbol_ = Gtk::make_managed<QXSymbolGlyph>(std::string(QXDragHelperBadge::passwordSymbol), 26, QXColor{});
    symbol_->set_halign(Gtk::Align::CENTER);
    symbol_->set_valign(Gtk::Align::CENTER);
    status_->set_child(*symbol_);
    arc_ = Gtk::make_managed<Gtk::Spinner>();
    arc_->set_size_request(22, 22);
    arc_->set_halign(Gtk::Align::CENTER);
    arc_->set_valign(Gtk::Align::CENTER);
    // The arc and the symbol share one spot, and statusSymbol() reads the arc's visibility to tell
    // which of them is in use.
    arc_->set_visible(false);
    status_->add_overlay(*arc_);
    headRow->append(*status_);
    headline_ = Gtk::make_managed<FitLabel>(14, 2, 0.85);
    headline_->add_css_class("qx-card-headline");
    headline_->set_hexpand(true);
    headline_->set_valign(Gtk::Align::CENTER);
    headRow->append(*headline_);
    // The key starts bobbing one turn after the card is first shown.
    signal_map().connect([this, alive = alive_] {
        orlen::MainQueue::post([this, alive] {
            // The posted turn may run after the card is destroyed, so the shared flag is tested
            // first; `bobAsked_` is a member and must not be read before that. The second test
            // makes later maps of the same card do nothing.
            if (!*alive || bobAsked_) return;
            bobAsked_ = true;
            refresh();
        });
    });
    column->append(*headRow);

    auto* tileArea = Gtk::make_managed<Gtk::Overlay>();
    tile_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* tile = tile_;
    tile->add_css_class("qx-card-tile");
    tile->set_size_request(-1, 48);
    auto* icon = Gtk::make_managed<Gtk::Picture>();
    icon->set_paintable(model.icon());
    icon->set_can_shrink(true);
    icon->set_size_request(36, 36);
    icon->set_valign(Gtk::Align::CENTER);
    tile->append(*icon);
    name_ = Gtk::make_managed<Gtk::Label>(model.appName());
    name_->add_css_class("qx-card-name");
    name_->set_single_line_mode(true);
    name_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name_->set_xalign(0);
    // The name takes all the spare width, which pushes the spacer to the tile's end, and is cut in
    // the middle when it runs out of room.
    name_->set_hexpand(true);
    tile->append(*name_);
    // Keeps the name clear of the link that lies over the tile's end.
    linkRoom_ = Gtk::make_managed<Gtk::Box>();
    linkRoom_->set_can_target(false);
    tile->append(*linkRoom_);
    tileArea->set_child(*tile);
    tileArea->add_overlay(source());
    // Where the grip stood: the command's link, over the drag source, so a
    // click on it copies rather than starting a drag.
    copyLink_ = Gtk::make_managed<Gtk::Button>(QXCommandDragSource::copyTitle);
    copyLink_->add_css_class("qx-card-copy");
    copyLink_->set_has_frame(false);
    copyLink_->set_focus_on_click(false);
    copyLink_->set_halign(Gtk::Align::END);
    copyLink_->set_valign(Gtk::Align::CENTER);
    copyLink_->set_margin_end(12);
    copyLink_->signal_clicked().connect([this] { source().copyCommand(); });
    // Must follow the source's add_overlay(): a later overlay lies above an earlier one, and in
    // the other order the drag layer would get the link's clicks.
    tileArea->add_overlay(*copyLink_);
    column->append(*tileArea);
    card->append(*column);
    // Comes last because update() dereferences the child pointers, which must all be set by then.
    refresh();
}

// Rebuilds the whole stylesheet as text, then sets the state classes, glyphs, labels and link.
// Every class it may add is also removed in the opposite case, since the same widgets pass through
// several states.
void QXDragHelperCard::update(bool dark) {
    auto& m = model();
    colors_ = QXCardColors::of(m, dark);
    const auto& c = colors_;
    const bool granted = m.granted.get();
    const bool still = QXEnvironment::of(*this).appearance.reduceMotion;
    // Prefixing the rules with this look's own class keeps its colours from reaching another card
    // that uses the same class names.
    const auto scope = "." + style_.scope();
    std::string css;
    css += scope + " .qx-card { padding: 16px; border-radius: 22px; background-color: " + cssColor(c.ground) +
           "; border: 1px solid " + cssColor(c.hairline) + "; }\n";
    css += scope + " .qx-card-back { min-width: 32px; min-height: 32px; padding: 0; border-radius: 16px;"
           " background-color: " + cssColor(c.hairline.opacity(0.6)) + "; }\n";
    css += scope + " .qx-card-headline { color: " + cssColor(c.secondary) + "; font-size: 14px; }\n";
    css += scope + " .qx-card-tile { padding: 0 12px; border-radius: 12px; background-color: " + cssColor(c.tileFill) +
           "; border: 1px solid " + cssColor(c.hairline) +
           "; transition: background-color 150ms ease-out, border-color 150ms ease-out, transform 150ms ease-out; }\n";
    // Fill and border follow the pointer even once granted; only the lift stops.
    css += scope + ".hover .qx-card-tile { background-color: " + cssColor(c.tileHover) + "; border-color: " +
           cssColor(c.accent.opacity(0.7)) + "; border-width: 1.5px; }\n";
    // Scaling by 1.015 draws the 48-tall tile 48.72 tall, about a third of a pixel more on each
    // side, without changing the layout around it.
    if (!granted && !still) css += scope + ".hover .qx-card-tile { transform: scale(1.015); }\n";
    css += scope + " .qx-card-copy { padding: 2px 6px; min-height: 0; color: " + cssColor(c.accent) +
           "; font-size: 13px; font-weight: 500; background: none; }\n";
    css += scope + " .qx-card-copy:hover { text-decoration: underline; }\n";
    css += "@keyframes qx-card-bob { from { transform: translateY(0); } to { transform: translateY(-4px); } }\n";
    // With reduced motion the rule is left out altogether, so the class alone could not start the
    // animation.
    if (!still) css += scope + " .qx-card-status.bobbing { animation: qx-card-bob 900ms ease-in-out infinite alternate; }\n";
    css += scope + " .qx-card-name { color: " + cssColor(c.primary) + "; font-size: 16px; font-weight: 500; }\n";
    css += scope + " .qx-grip-bar { background-color: " + cssColor(c.secondary) + "; border-radius: 1px; }\n";
    css += scope + " .qx-badge { border-radius: 14px; transition: background-color 250ms ease-out; }\n";
    css += scope + " .qx-badge.password, " + scope + " .qx-badge.checking { background-color: " + cssColor(c.accent) + "; }\n";
    css += scope + " .qx-badge.granted { background-color: " + cssColor(c.granted) + "; }\n";
    css += scope + " .qx-badge.failed { background-color: " + cssColor(c.failed) + "; }\n";
    // The stylesheet is reloaded only when its text differs, so an update that changes just a
    // label does not restyle the card.
    if (css != css_) {
        css_ = css;
        style_.load(css);
    }
    const auto state = badgeState(m);
    // Any state other than granted or failed takes the accent, so awaiting the password and
    // checking share one colour.
    showStatus(state, *symbol_, *arc_,
               state == QXBadgeState::granted  ? c.granted
               : state == QXBadgeState::failed ? c.failed
                                               : c.accent);
    // All three conditions are tested again on each update, so the symbol stops bobbing as soon as
    // the state moves on from the password.
    if (bobAsked_ && state == QXBadgeState::password && !still)
        status_->add_css_class("bobbing");
    else
        status_->remove_css_class("bobbing");
    chevron_->set("chevron.left", c.secondary);
    back_->set_tooltip_text("Back to " + m.appName());
    setAccessibleLabel(*back_, "Back to " + m.appName());
    // The route's failure sentence stands alone; the headline sets the last
    // occurrences of the name and the pane title in semibold.
    const std::string line = m.cardLine();
    std::vector<FitLabel::Span> emphasis;
    // Emphasis is looked up only when the line shown is the headline itself. A name or title that
    // does not occur in it adds no span.
    if (line == m.headline()) {
        for (const auto* part : {&m.appName(), &m.paneTitle()})
            if (auto span = FitLabel::lastOccurrence(line, *part)) emphasis.push_back(*span);
    }
    headline_->set(line, std::move(emphasis), c.secondary, c.primary);
    setAccessibleLabel(*headline_, granted ? line : m.accessibilityHeadline());
    name_->set_text(m.appName());
    // The link needs all three: not granted yet, the not-in-list mode, and a command to copy.
    const bool link = !granted && m.mode() == QXDragMode::notInList && !m.command().empty();
    copyLink_->set_visible(link);
    if (link) {
        int minimum = 0, natural = 0, b1 = 0, b2 = 0;
        // A height of -1 asks for the width without any constraint. The link stands 12 from the
        // tile's end and the tile's padding is 12 too, so a spacer of the link's natural width
        // lies beneath it. A link 100 wide gives a spacer of 100, and the box spacing keeps the
        // name 12 short of it.
        copyLink_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
        linkRoom_->set_size_request(natural, -1);
    }
    // Hidden along with the link, the spacer takes neither width nor spacing, and the name gets
    // the full tile.
    linkRoom_->set_visible(link);
    if (granted)
        add_css_class("granted");
    else
        remove_css_class("granted");
}

// The symbol keeps its last name while the arc covers for it, so the arc has to be checked first.
std::string QXDragHelperCard::statusSymbol() const { return arc_->get_visible() ? std::string() : symbol_->name(); }

}  // namespace qx
