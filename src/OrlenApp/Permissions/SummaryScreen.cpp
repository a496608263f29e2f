/*
 * Builds a whole permission summary in its constructor: a column of header, permission cards, two
 * buttons and a footnote, with colours resolved once from the brand and the dark flag. The texts
 * and symbols come from the rules classes, and `row` records what it shows in `symbols_` and
 * `optionalTags_` as it builds each card. Clicks run through `pressStart` and `pressNotNow`, the
 * same path a caller of those methods takes, and an empty callback makes them do nothing.
 */
#include "OrlenApp/Permissions/SummaryScreen.hpp"

#include <gtkmm/box.h>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/QXBalancedWrap.hpp"
#include "OrlenApp/Permissions/QXDragHelperLook.hpp"
#include "PermissionKit/QXChecklistRules.hpp"
#include "PermissionKit/QXWizardViewRules.hpp"

namespace qx {

namespace {

// An empty box that takes up spare height but never shrinks below `minimum`. The column has two,
// which share the spare height, so the content between them sits centred above the footnote.
Gtk::Widget* flexible(int minimum) {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_vexpand(true);
    s->set_size_request(-1, minimum);
    return s;
}

// Setting attributes replaces the label's list, so the underline is added to the list already
// there; a fresh one would lose the size, weight and colour from `wizardLabel`.
Gtk::Label* underlined(Gtk::Label* label) {
    Pango::AttrList attrs = label->get_attributes();
    auto underline = Pango::Attribute::create_attr_underline(Pango::Underline::SINGLE);
    attrs.insert(underline);
    label->set_attributes(attrs);
    return label;
}

// A left-aligned label that wraps at the width it is given and never asks for more.
Gtk::Label* wrapping(Gtk::Label* label) {
    label->set_wrap(true);
    // Breaks between words where it can, and inside a word that is longer than the line.
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    // Keeps the natural width near one character, so a long text cannot widen the screen; the
    // container decides the width.
    label->set_max_width_chars(1);
    return label;
}

}  // namespace

SummaryScreen::SummaryScreen(const QXWizardBrand& wizardBrand, bool dark, const QXWizardProduct& product,
                             const std::vector<QXPermission>& permissions, const std::map<std::string, bool>& granted,
                             std::function<void()> start, std::function<void()> notNow)
    : subtitle_(QXWizardViewRules::summarySubtitle(product, permissions)),
      footnote_(QXChecklistRules::footnote(product)),
      start_(std::move(start)),
      notNow_(std::move(notNow)) {
    attachPlainButtons(*this, style_);
    const QXResolvedBrand brand(wizardBrand, dark);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->append(*flexible(12));

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    header->set_margin_start(28);
    header->set_margin_end(28);
    header->set_margin_bottom(22);
    auto* mark = wizardMark(brand, 40);
    mark->set_halign(Gtk::Align::START);
    header->append(*mark);
    auto* title = wizardLabel("Set up " + product.name, 26, Pango::Weight::SEMIBOLD, brand.ink);
    title->set_xalign(0);
    header->append(*title);
    header->append(*wrapping(wizardLabel(subtitle_, 14, Pango::Weight::NORMAL, brand.inkMuted)));
    column->append(*header);

    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    rows->set_margin_start(28);
    rows->set_margin_end(28);
    // One call per permission, in order: `row` appends to `symbols_` and counts tags, so an extra
    // call would put both out of step with the cards.
    for (const auto& p : permissions) rows->append(*row(brand, p, QXWizardViewRules::reads(granted, p.id())));
    column->append(*rows);

    QXShapeLook face;
    face.radius = 8;
    face.padX = 22;
    face.padY = 9;
    face.fill = brand.accent;
    startButton_ = plainButton(
        Gtk::make_managed<QXShape>(face, wizardLabel("Get Started", 13.5, Pango::Weight::SEMIBOLD, brand.onAccent)),
        [this] { pressStart(); });
    // Centred, the button keeps its natural width instead of stretching across the column.
    startButton_->set_halign(Gtk::Align::CENTER);
    startButton_->set_margin_top(28);
    column->append(*startButton_);

    notNowButton_ = plainButton(underlined(wizardLabel("Not now", 12, Pango::Weight::NORMAL, brand.inkMuted)),
                                [this] { pressNotNow(); });
    notNowButton_->set_hexpand(true);
    notNowButton_->set_margin_top(12);
    column->append(*notNowButton_);
    column->append(*flexible(12));

    auto* note = wizardLabel(footnote_, 11, Pango::Weight::NORMAL, brand.inkMuted);
    note->set_wrap(true);
    note->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    note->set_justify(Gtk::Justification::CENTER);
    note->set_max_width_chars(1);
    auto* wrap = Gtk::make_managed<QXBalancedWrap>(note);
    wrap->set_halign(Gtk::Align::CENTER);
    auto* foot = Gtk::make_managed<Gtk::Box>();
    foot->set_margin_start(28);
    foot->set_margin_end(28);
    foot->set_margin_bottom(16);
    // Expanding gives the wrap the full width between the margins as its slot, and the centre
    // alignment then places the narrower text in the middle of it.
    wrap->set_hexpand(true);
    foot->append(*wrap);
    column->append(*foot);
    setChild(column);
}

Gtk::Widget* SummaryScreen::row(const QXResolvedBrand& brand, const QXPermission& permission, bool granted) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    const std::string symbol = QXWizardViewRules::summarySymbol(granted);
    symbols_.push_back(symbol);
    auto* icon = Gtk::make_managed<QXSymbolGlyph>(symbol, 15, kitColor(granted ? brand.accentText : brand.quiet));
    // Held at the top, so the icon stays beside the title when the benefit wraps onto more lines.
    icon->set_valign(Gtk::Align::START);
    icon->set_margin_top(1);
    hideFromAccessibility(*icon);
    line->append(*icon);

    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    // The benefit label asks for almost no width, so the text column has to expand to get what the
    // icon leaves.
    texts->set_hexpand(true);
    auto* titleLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = wizardLabel(permission.title(), 14, Pango::Weight::MEDIUM, brand.ink);
    title->set_xalign(0);
    titleLine->append(*title);
    if (permission.isOptional()) {
        QXShapeLook tag;
        // A negative radius makes `QXShape` round by half the height: a tag 16 high gets a radius
        // of 8.
        tag.radius = -1;
        tag.fill = brand.tag;
        tag.padX = 6;
        tag.padY = 2;
        auto* shape = Gtk::make_managed<QXShape>(tag, wizardLabel("Optional", 10, Pango::Weight::MEDIUM, brand.tagInk));
        shape->set_valign(Gtk::Align::CENTER);
        titleLine->append(*shape);
        ++optionalTags_;
    }
    texts->append(*titleLine);
    texts->append(*wrapping(wizardLabel(permission.benefit(), 12.5, Pango::Weight::NORMAL, brand.inkMuted)));
    line->append(*texts);

    QXShapeLook card;
    card.radius = 10;
    card.fill = brand.card;
    card.stroke = brand.cardLine;
    // On a screen 400 wide the side margins of 28 leave a card of 344, and this padding leaves 316
    // for the line inside.
    card.padX = card.padY = 14;
    return Gtk::make_managed<QXShape>(card, line);
}

}  // namespace qx
