/*
 * Shows one checklist step by rebuilding its whole content for each state instead of editing it.
 * build() chooses makeRow() or makePlaceholder(), wraps the result in a new QXMotion and renews
 * the pointers into the tree; setState() calls it and then starts the transitions on the new face.
 * Clicks on the control or the placeholder end in activate(). The height is dictated, not
 * negotiated: measure_vfunc reports rowHeight(), and after each allocation checkFit() notes in the
 * shared fit record whether the text was cut.
 */
#include "OrlenApp/Permissions/ChecklistRow.hpp"
#include "QXMenuKit/QXAccessibleName.hpp"

#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

// The text column at its own height for a width, with no height of its own to
// ask of the row: the row's fixed height decides, and the fit check says when
// the text does not fit.
class TextColumn : public QXBin {
public:
    // Overflow is hidden because size_allocate_vfunc gives the child its full text height even
    // when the row is lower; the excess is clipped instead of drawn over the surroundings.
    explicit TextColumn(Gtk::Widget* child) {
        setChild(child);
        set_overflow(Gtk::Overflow::HIDDEN);
    }

protected:
    void measure_vfunc(Gtk::Orientation o, int for_size, int& minimum, int& natural, int& mb, int& nb) const override {
        // Its width never depends on the row's height: a wrapping label
        // would ask for more width to fit a fixed height.
        QXBin::measure_vfunc(o, o == Gtk::Orientation::HORIZONTAL ? -1 : for_size, minimum, natural, mb, nb);
        if (o == Gtk::Orientation::VERTICAL) minimum = 0;
        mb = nb = -1;
    }
    void size_allocate_vfunc(int width, int height, int) override {
        int minimum = 0, natural = 0, mb = -1, nb = -1;
        child_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, mb, nb);
        // The child keeps its own height and is centred. In 70 pixels, a text of 50 starts at 10,
        // and one of 80 starts at -5 and loses 5 at the top and 5 at the bottom.
        const int h = std::max(natural, minimum);
        child_->size_allocate(Gtk::Allocation(0, (height - h) / 2, width, h), -1);
    }
};

}  // namespace

// The brand and the item are held as copies, but `fit` is kept by reference and written during
// layout, so the record must outlive the row.
ChecklistRow::ChecklistRow(const QXResolvedBrand& brand, QXChecklistItem item, QXRowState state,
                           std::function<void()> act, QXChecklistFit& fit)
    : brand_(brand), item_(std::move(item)), state_(state), act_(std::move(act)), fit_(fit) {
    attachPlainButtons(*this, style_);
    set_hexpand(true);
    build();
}

double ChecklistRow::benefitExtra(const std::string& benefit, const QXChecklistFit& fit) {
    return QXChecklistRules::benefitExtra(benefit, fit, wizardTextHeight);
}

// The cast drops the fraction: an extra of 15.6 gives a row of 85.
int ChecklistRow::rowHeight() const { return baseHeight + static_cast<int>(benefitExtra(item_.benefit, fit_)); }

void ChecklistRow::setState(QXRowState state) {
    // Without this, an update that leaves the state alone would rebuild the row and replay its
    // transition.
    if (state == state_) return;
    const QXRowState was = state_;
    state_ = state;
    // Must run before the transitions below, since it replaces face_ and check_; an animation
    // started earlier would play on the discarded widgets. The old state is saved first because
    // leaving the placeholder has an entrance of its own.
    build();
    if (state_ == QXRowState::inSettings)
        face_->enter(1, 0.25);  // the placeholder fades in
    else if (was == QXRowState::inSettings)
        face_->enter(0.97, 0.32);
    if (state_ == QXRowState::done && check_) check_->pulse(0.25);
}

std::string ChecklistRow::controlText() const {
    switch (state_) {
        case QXRowState::done:
            return "Done";
        case QXRowState::repair:
            return QXChecklistRules::fixLabel;
        // These two share the label and differ only in the capsule's colours and weight, chosen in
        // makeControl().
        case QXRowState::next:
        case QXRowState::waiting:
            return item_.buttonLabel;
        case QXRowState::inSettings:
            return "";
    }
    return "";
}

void ChecklistRow::activate() {
    // A finished step ignores the call. In progress it still goes through, which is how a click on
    // the placeholder starts the step again.
    if (state_ != QXRowState::done && act_) act_();
}

void ChecklistRow::build() {
    // Both point into the tree about to be replaced. makeRow() sets column_ again, and
    // makeControl() sets check_ for a finished step only, so other code has to test them for null.
    check_ = nullptr;
    column_ = nullptr;
    Gtk::Widget* face = state_ == QXRowState::inSettings ? makePlaceholder() : makeRow();
    face_ = Gtk::make_managed<QXMotion>(face);
    setChild(face_);
    if (state_ == QXRowState::inSettings) {
        spoken_ = QXChecklistRules::spokenPlaceholder(item_.accessibilityName);
    } else {
        // A finished step reads as title, benefit and "<name> is done", parted by commas. The
        // placeholder branch sets no label here because makePlaceholder() has already put it on
        // its button.
        spoken_ = item_.title + ", " + item_.benefit;
        if (state_ == QXRowState::done) spoken_ += ", " + item_.accessibilityName + " is done";
        setAccessibleLabel(*face, spoken_);
    }
}

Gtk::Widget* ChecklistRow::makeRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    auto* glyph = Gtk::make_managed<QXSymbolGlyph>(item_.symbol, 17, kitColor(brand_.accentText));
    QXShapeLook disc;
    // Half of the 38 pixel size requested below, which makes the square a circle.
    disc.radius = 19;
    disc.fill = brand_.accentText.withOpacity(0.12);
    auto* icon = Gtk::make_managed<QXShape>(disc, glyph);
    icon->set_size_request(38, 38);
    icon->set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*icon);
    row->append(*icon);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    auto* titleLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* title = wizardLabel(item_.title, 14, Pango::Weight::SEMIBOLD, brand_.ink);
    title->set_xalign(0);
    titleLine->append(*title);
    if (item_.isOptional) {
        QXShapeLook tag;
        tag.radius = -1;
        tag.fill = brand_.tag;
        tag.padX = 6;
        tag.padY = 2;
        auto* tagShape =
            Gtk::make_managed<QXShape>(tag, wizardLabel("Optional", 10, Pango::Weight::MEDIUM, brand_.tagInk));
        tagShape->set_valign(Gtk::Align::CENTER);
        titleLine->append(*tagShape);
    }
    column->append(*titleLine);
    auto* purpose = wizardLabel(item_.benefit, 12, Pango::Weight::NORMAL, brand_.inkMuted);
    purpose->set_wrap(true);
    purpose->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    purpose->set_xalign(0);
    purpose->set_max_width_chars(1);  // takes the width it is given, never asks for more
    column->append(*purpose);
    auto* holder = Gtk::make_managed<TextColumn>(column);
    holder->set_hexpand(true);
    holder->set_valign(Gtk::Align::FILL);
    // The inner box is remembered, not its holder: checkFit() measures the text on this box and
    // takes the available width from its parent, the TextColumn.
    column_ = column;
    row->append(*holder);

    auto* control = makeControl();
    control->set_margin_start(8);
    control->set_valign(Gtk::Align::CENTER);
    row->append(*control);

    QXShapeLook card;
    card.radius = 14;
    card.fill = brand_.card;
    card.stroke = brand_.cardLine.value_or(brand_.inkMuted.withOpacity(0.22));
    card.shadow = QXWizardColor{0, 0, 0, 0.06};
    card.shadowRadius = 5;
    card.shadowY = 2;
    card.padX = 16;
    return Gtk::make_managed<QXShape>(card, row);
}

Gtk::Widget* ChecklistRow::makeControl() {
    // A finished step gets a plain mark with no click handler; the other states that reach this
    // method get a button.
    if (state_ == QXRowState::done) {
        auto* mark = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        auto* done = wizardLabel("Done", 12.5, Pango::Weight::MEDIUM, brand_.inkMuted);
        // Spoken with the permission's own title, which the visible title may not be.
        setAccessibleLabel(*done, item_.accessibilityName + " is done");
        mark->append(*done);
        check_ =
            Gtk::make_managed<QXMotion>(Gtk::make_managed<QXSymbolGlyph>("checkmark", 11, kitColor(brand_.inkMuted)));
        check_->set_valign(Gtk::Align::CENTER);
        mark->append(*check_);
        mark->set_halign(Gtk::Align::END);
        auto* holder = Gtk::make_managed<QXMotion>(mark);
        holder->set_size_request(88, -1);
        return holder;
    }
    // "next" and "repair" are drawn in the accent colour and "waiting" in the quieter tag colour
    // with an outline. The in-progress state does not come here, because build() gives it the
    // placeholder.
    const bool primary = state_ != QXRowState::waiting;
    QXShapeLook capsule;
    capsule.radius = -1;
    capsule.padX = 12;
    capsule.padY = 6;
    capsule.minWidth = 64;
    capsule.fill = primary ? brand_.accent : brand_.tag;
    if (!primary) capsule.stroke = brand_.inkMuted.withOpacity(0.3);
    auto* label = wizardLabel(controlText(), 12.5, primary ? Pango::Weight::SEMIBOLD : Pango::Weight::MEDIUM,
                              primary ? brand_.onAccent : brand_.ink);
    return plainButton(Gtk::make_managed<QXShape>(capsule, label), [this] { activate(); });
}

Gtk::Widget* ChecklistRow::makePlaceholder() {
    QXShapeLook dashed;
    dashed.radius = 14;
    dashed.stroke = brand_.inkMuted;
    dashed.lineWidth = 1.2;
    dashed.dash = {5, 4};
    auto* outline = wizardLabel(item_.outline, 11, Pango::Weight::SEMIBOLD, brand_.inkMuted, 1.4);
    auto* face = Gtk::make_managed<QXShape>(dashed, outline);
    auto* button = plainButton(face, [this] { activate(); });
    // Read once, by the spoken name alone: the outline's capitals are the same words.
    QXAccessibleName::letGo(*button);
    setAccessibleLabel(*button, QXChecklistRules::spokenPlaceholder(item_.accessibilityName));
    // The call takes property and value pairs and reads until the closing -1, which must stay
    // last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   "Starts this step again", -1);
    return button;
}

void ChecklistRow::measure_vfunc(Gtk::Orientation o, int for_size, int& minimum, int& natural, int& mb, int& nb) const {
    if (o == Gtk::Orientation::VERTICAL) {
        // Minimum and natural are equal, so the height follows from the benefit text and the fit
        // record and not from the children or the width offered.
        minimum = natural = rowHeight();
        mb = nb = -1;
        return;
    }
    // The height passed in is dropped for -1: the row's height is fixed, so its width must not be
    // derived from it.
    QXBin::measure_vfunc(o, -1, minimum, natural, mb, nb);
    mb = nb = -1;
}

void ChecklistRow::size_allocate_vfunc(int width, int height, int baseline) {
    QXBin::size_allocate_vfunc(width, height, baseline);
    // Only after the base allocation does the column's parent have its new width. The placeholder
    // has no column and is skipped.
    if (column_ && column_->get_parent()) checkFit(column_->get_parent()->get_width());
}

void ChecklistRow::checkFit(int columnWidth) {
    // A row without a width yet would measure as endless wrapping and be recorded as cut.
    if (columnWidth <= 0) return;
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    column_->measure(Gtk::Orientation::VERTICAL, columnWidth, minimum, natural, mb, nb);
    textHeight_ = natural;
    // With growRows off the limit is 62, so a text 75 high is recorded as cut. With it on and an
    // extra of 16 the limit is 78 and the same text fits. The entry is settled again at each
    // allocation, so a row that gains room leaves the set.
    const double allowed = textAllowance + (fit_.growRows ? benefitExtra(item_.benefit, fit_) : 0);
    if (allowed < textHeight_)
        fit_.cutRows.insert(item_.id);
    else
        fit_.cutRows.erase(item_.id);
}

}  // namespace qx
