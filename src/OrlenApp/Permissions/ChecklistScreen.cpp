/*
 * Lays out the setup screen once, as a column of header, rows, closing control and footnote, and
 * afterwards changes it in place. update() hands the new state to the rows, found by item id, and
 * lets buildClosing() swap "Skip for now" and "Done". The rows sit in a scroller that starts with
 * scrolling off. size_allocate_vfunc compares the height needed with the height given and switches
 * the scroller from an idle callback; its policy in turn decides what measure_vfunc reports as the
 * minimum.
 */
#include "OrlenApp/Permissions/ChecklistScreen.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#include <algorithm>
#include <any>

namespace qx {

Gtk::Widget* wizardMark(const QXResolvedBrand& brand, int height) {
    Gtk::Widget* mark = nullptr;
    // The pointer form of any_cast gives null instead of throwing when the mark holds another
    // type. A widget that already has a parent is passed over, since GTK allows only one; an empty
    // box of the same height then keeps the layout.
    if (auto* w = std::any_cast<Gtk::Widget*>(&brand.mark); w && *w && !(*w)->get_parent()) mark = *w;
    if (!mark) mark = Gtk::make_managed<Gtk::Box>();
    int width = -1, asked = -1;
    mark->get_size_request(width, asked);
    // A width the mark already asks for is kept, its height is overridden, and -1 leaves the width
    // to the widget itself.
    mark->set_size_request(width > 0 ? width : -1, height);
    mark->set_halign(Gtk::Align::CENTER);
    mark->set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*mark);
    return mark;
}

namespace {

Gtk::Widget* spacer(int minimum) {
    auto* s = Gtk::make_managed<Gtk::Box>();
    s->set_size_request(-1, minimum);
    // The column shares spare height equally among its expanding children. With 100 pixels to
    // spare and no scrolling, the spacers of 34 and 14 become 84 and 64.
    s->set_vexpand(true);
    return s;
}

}  // namespace

double ChecklistScreen::checklistHeight(int rows, const std::optional<std::string>& subtitle,
                                        const std::vector<std::string>& benefits, const QXChecklistFit& fit) {
    return QXChecklistRules::checklistHeight(rows, subtitle, benefits, fit, wizardTextHeight);
}

// `fit` is kept by reference and passed on to each row, so it must outlive the screen.
ChecklistScreen::ChecklistScreen(const QXWizardBrand& brand, bool dark, QXChecklistState state, Actions actions,
                                 QXChecklistFit& fit)
    : brand_(brand, dark), state_(std::move(state)), actions_(std::move(actions)), fit_(fit) {
    attachPlainButtons(*this, style_);
    subtitle_ = state_.subtitle();
    footnote_ = QXChecklistRules::footnote(state_.product);

    column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column_->append(*spacer(34));

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    header->set_margin_start(36);
    header->set_margin_end(36);
    header->set_margin_bottom(20);
    header->append(*wizardMark(brand_, 44));
    auto* title = wizardLabel("Set up " + state_.product.name, 24, Pango::Weight::SEMIBOLD, brand_.ink);
    title->set_justify(Gtk::Justification::CENTER);
    title->set_wrap(true);
    header->append(*title);
    auto* subtitle = wizardLabel(subtitle_, 13, Pango::Weight::NORMAL, brand_.inkMuted);
    subtitle->set_wrap(true);
    subtitle->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    subtitle->set_justify(Gtk::Justification::CENTER);
    subtitle->set_max_width_chars(1);
    auto* wrap = Gtk::make_managed<QXBalancedWrap>(subtitle);
    wrap->set_hexpand(true);
    header->append(*wrap);
    column_->append(*header);

    rows_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, rowSpacing);
    rows_->set_margin_start(28);
    rows_->set_margin_end(28);
    for (const auto& item : state_.items()) {
        // Copied for the callback, which outlives this loop and the items of the present state;
        // update() replaces state_ while the rows stay.
        const std::string id = item.id;
        auto* row = Gtk::make_managed<ChecklistRow>(
            brand_, item, state_.state(item),
            [this, id] {
                if (actions_.act) actions_.act(id);
            },
            fit_);
        rowsByID_[id] = row;
        rows_->append(*row);
    }
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
    // Makes the scroller report the rows' full height even while it scrolls, which
    // size_allocate_vfunc relies on when it subtracts that height from the column's.
    scroller_->set_propagate_natural_height(true);
    scroller_->set_overlay_scrolling(false);  // the indicators stay visible
    scroller_->set_child(*rows_);
    column_->append(*scroller_);

    closing_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    closing_->set_size_request(-1, 34);
    closing_->set_margin_start(44);
    closing_->set_margin_end(44);
    closing_->set_margin_top(14);
    // An empty expanding box that pushes the closing control to the trailing edge. It has to be
    // added before buildClosing() runs, which appends after it.
    auto* flex = Gtk::make_managed<Gtk::Box>();
    flex->set_hexpand(true);
    closing_->append(*flex);
    column_->append(*closing_);
    buildClosing();

    column_->append(*spacer(14));
    auto* foot = wizardLabel(footnote_, 11, Pango::Weight::NORMAL, brand_.inkMuted);
    foot->set_wrap(true);
    foot->set_justify(Gtk::Justification::CENTER);
    foot->set_margin_start(28);
    foot->set_margin_end(28);
    foot->set_margin_bottom(16);
    column_->append(*foot);
    setChild(column_);

    auto keys = Gtk::ShortcutController::create();
    // Managed scope hands the shortcut to the enclosing window, so Return works wherever the focus
    // is in it, unless something else takes the key first.
    keys->set_scope(Gtk::ShortcutScope::MANAGED);
    auto press = Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) { return pressReturn(); });
    keys->add_shortcut(
        Gtk::Shortcut::create(Gtk::AlternativeTrigger::create(Gtk::KeyvalTrigger::create(GDK_KEY_Return, {}),
                                                              Gtk::KeyvalTrigger::create(GDK_KEY_KP_Enter, {})),
                              press));
    add_controller(keys);
}

// The pending idle callback captures `this` and must not run after the screen is gone.
ChecklistScreen::~ChecklistScreen() { policyChange_.disconnect(); }

void ChecklistScreen::buildClosing() {
    const bool done = state_.requiredDone();
    const bool prominent = state_.doneProminent();
    // An unchanged control stays in place, so repeated updates do not replay its entrance. On the
    // first call closingControl_ is null, which forces a build whatever the flags say.
    if (closingControl_ && done == showsDone_ && prominent == prominent_) return;
    showsDone_ = done;
    prominent_ = prominent;
    // Taken out before the new one is appended, so the line holds one control at a time next to
    // the expanding box.
    if (closingControl_) closing_->remove(*closingControl_);
    QXMotion* holder = nullptr;
    if (done) {
        QXShapeLook face;
        face.radius = 8;
        face.padX = 26;
        face.padY = 8;
        face.fill = prominent ? brand_.accent : brand_.tag;
        if (!prominent) face.stroke = brand_.inkMuted.withOpacity(0.3);
        auto* label = wizardLabel("Done", 13.5, Pango::Weight::SEMIBOLD, prominent ? brand_.onAccent : brand_.ink);
        auto* button = plainButton(Gtk::make_managed<QXShape>(face, label), [this] {
            if (actions_.finish) actions_.finish();
        });
        holder = Gtk::make_managed<QXMotion>(button);
        holder->enter(0.94, 0.32);
    } else {
        auto* label = wizardLabel("Skip for now", 12, Pango::Weight::NORMAL, brand_.inkMuted);
        // The underline is added to the label's current attributes because set_attributes replaces
        // the whole list.
        Pango::AttrList attrs = label->get_attributes();
        auto underline = Pango::Attribute::create_attr_underline(Pango::Underline::SINGLE);
        attrs.insert(underline);
        label->set_attributes(attrs);
        auto* button = plainButton(label, [this] {
            if (actions_.skip) actions_.skip();
        });
        holder = Gtk::make_managed<QXMotion>(button);
        holder->enter(1, 0.25);
    }
    holder->set_valign(Gtk::Align::CENTER);
    closingControl_ = holder;
    closing_->append(*holder);
}

void ChecklistScreen::update(QXChecklistState state) {
    state_ = std::move(state);
    // Rows are made only in the constructor: an item whose id has no row is passed over here, and
    // a row whose item is absent from the new state keeps its last look.
    for (const auto& item : state_.items())
        if (auto it = rowsByID_.find(item.id); it != rowsByID_.end()) it->second->setState(state_.state(item));
    buildClosing();
    queue_resize();
}

ChecklistRow* ChecklistScreen::row(const std::string& id) const {
    auto it = rowsByID_.find(id);
    return it == rowsByID_.end() ? nullptr : it->second;
}

bool ChecklistScreen::scrolls() const {
    // The scroller's own policy is the only record of the mode, so there is no separate flag to
    // keep in step.
    Gtk::PolicyType h, v;
    scroller_->get_policy(h, v);
    return v != Gtk::PolicyType::NEVER;
}

bool ChecklistScreen::showsDone() const { return showsDone_; }
// Both flags are needed: prominent_ is stored whichever control is built and says nothing about
// Done while "Skip for now" shows.
bool ChecklistScreen::doneProminent() const { return showsDone_ && prominent_; }

bool ChecklistScreen::pressReturn() {
    // False leaves the key press unhandled, so Return can still serve another widget. It never
    // triggers the skip action.
    if (!showsDone_ || !actions_.finish) return false;
    actions_.finish();
    return true;
}

QXChecklistRowFrames ChecklistScreen::rowFrames() const {
    QXChecklistRowFrames out;
    // Frames are in the root widget's coordinates, so a screen that is not in a window yields an
    // empty result. A row whose bounds cannot be computed is left out.
    auto* root = const_cast<ChecklistScreen*>(this)->get_root();
    if (!root) return out;
    auto* rootWidget = dynamic_cast<Gtk::Widget*>(root);
    for (const auto& [id, row] : rowsByID_) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(row->gobj(), rootWidget->gobj(), &bounds))
            out.frames[id] = {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    }
    return out;
}

int ChecklistScreen::rowsNatural(int width) const {
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    rows_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, mb, nb);
    return natural;
}

void ChecklistScreen::measure_vfunc(Gtk::Orientation o, int for_size, int& minimum, int& natural, int& mb,
                                    int& nb) const {
    QXBin::measure_vfunc(o, for_size, minimum, natural, mb, nb);
    mb = nb = -1;
    if (o != Gtk::Orientation::VERTICAL || scrolls()) return;
    // With the rows out of a scroller the screen could never be shorter than
    // them; the allocation turns the scroller on when they do not fit.
    const int rows = rowsNatural(for_size < 0 ? -1 : std::max(for_size - 56, 0));
    // Swaps the rows' full height for that of a single base row. A minimum of 600 with 400 of rows
    // becomes 600 - 400 + 70 = 270, so the window can shrink far enough for scrolling to start.
    minimum = std::max(minimum - rows + ChecklistRow::baseHeight, 0);
}

void ChecklistScreen::size_allocate_vfunc(int width, int height, int baseline) {
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    column_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, mb, nb);
    int scrollerMin = 0, scrollerNatural = 0;
    scroller_->measure(Gtk::Orientation::VERTICAL, width, scrollerMin, scrollerNatural, mb, nb);
    // What the column needs besides the rows: header, spacers, closing line and footnote.
    const int others = natural - scrollerNatural;
    // 56 is the sum of the two 28 pixel side margins of rows_. With 250 for the rest and 400 for
    // the rows, a height of 700 fits and 600 does not.
    const bool fits = others + rowsNatural(std::max(width - 56, 0)) <= height;
    QXBin::size_allocate_vfunc(width, height, baseline);
    // Nothing to do when the policy already matches. A callback still waiting is left to run, so
    // at most one is pending.
    if (fits == !scrolls() || policyChange_.connected()) return;
    // Deferred because a new policy and new margins ask for another layout, and this one is still
    // under way. `fits` is captured by value, as judged in this allocation.
    policyChange_ = Glib::signal_idle().connect([this, fits] {
        scroller_->set_policy(Gtk::PolicyType::NEVER, fits ? Gtk::PolicyType::NEVER : Gtk::PolicyType::AUTOMATIC);
        rows_->set_margin_top(fits ? 0 : 4);
        rows_->set_margin_bottom(fits ? 0 : 4);
        // While scrolling, the scroller joins the spacers in taking spare height; otherwise the
        // slack is left to them alone.
        scroller_->set_vexpand(!fits);
        // Ends the idle source after one run. The connection then reads as closed, and a later
        // allocation can schedule the next switch.
        return false;
    });
}

}  // namespace qx
