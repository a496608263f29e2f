/*
 * Builds the closing screen in one pass, in the constructor. The permissions still outstanding are
 * worked out first, the title and lead follow from them, and the widgets are then stacked in one
 * column. Nothing here refreshes a label later, so other readings need a new screen.
 */
#include "OrlenApp/Permissions/DoneScreen.hpp"

#include <gtkmm/box.h>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/QXBalancedWrap.hpp"

namespace qx {

namespace {

// The maximum width of one character keeps the label's natural width small, so a long sentence
// wraps instead of widening the window; the expanding wrapper takes the width there is.
Gtk::Widget* balanced(const std::string& text, double size, QXWizardColor color) {
    auto* label = wizardLabel(text, size, Pango::Weight::NORMAL, color);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_max_width_chars(1);
    auto* wrap = Gtk::make_managed<QXBalancedWrap>(label);
    wrap->set_margin_start(40);
    wrap->set_margin_end(40);
    wrap->set_hexpand(true);
    return wrap;
}

}  // namespace

// Members are initialised in the order the class declares them, so `outstanding_` has to stay
// declared before `title_` and `lead_`, which read it.
DoneScreen::DoneScreen(const QXWizardBrand& wizardBrand, bool dark, const QXWizardProduct& product,
                       const std::map<std::string, bool>& granted, const std::vector<QXPermission>& permissions,
                       std::function<void()> close)
    : outstanding_(QXDoneRules::outstanding(permissions, granted)),
      title_(QXDoneRules::title(outstanding_.empty())),
      lead_(QXDoneRules::lead(outstanding_, product.name)),
      footnote_(QXDoneRules::footnote(product)),
      close_(std::move(close)) {
    attachPlainButtons(*this, style_);
    const QXResolvedBrand brand(wizardBrand, dark);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    // Two of these, first and last in the column, share the spare height equally and so keep the
    // content centred vertically.
    auto flexible = [] {
        auto* s = Gtk::make_managed<Gtk::Box>();
        s->set_vexpand(true);
        return s;
    };
    column->append(*flexible());
    column->append(*wizardMark(brand, 44));
    auto* title = wizardLabel(title_, 24, Pango::Weight::SEMIBOLD, brand.ink);
    column->append(*title);
    column->append(*balanced(lead_, 13.5, brand.inkMuted));
    QXShapeLook face;
    face.radius = 8;
    face.padX = 26;
    face.padY = 9;
    face.fill = brand.accent;
    auto* done = plainButton(
        Gtk::make_managed<QXShape>(face, wizardLabel("Done", 13.5, Pango::Weight::SEMIBOLD, brand.onAccent)),
        [this] { pressDone(); });
    done->set_halign(Gtk::Align::CENTER);
    done->set_margin_top(4);
    column->append(*done);
    column->append(*balanced(footnote_, 11, brand.inkMuted));
    column->append(*flexible());
    setChild(column);
}

}  // namespace qx
