/*
 * Drives the wizard's content from one step number and two maps of readings. refresh() probes the
 * permissions, keeps what it read and calls show() if something changed; show() turns the step and
 * the readings into a screen and a footer. Button presses, row actions and the demo's notification
 * end in setStep() or checklistAct(), which change the state first and redraw after. on_map()
 * starts the timers and watches that lead back to refresh(), and on_unmap() stops them.
 * inSettingsID_ names the row being handled, and a change to it must be followed by
 * settingsLoopFollows(), so that the fast loop runs only while there is such a row.
 */
#include "OrlenApp/Permissions/QXPermissionWizardView.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>
#include <gtk/gtk.h>

#include "OrlenApp/Permissions/ChecklistScreen.hpp"
#include "OrlenApp/Permissions/DoneScreen.hpp"
#include "OrlenApp/Permissions/SummaryScreen.hpp"
#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXPermissionScreenRules.hpp"

namespace qx {

// A start while the timer runs is ignored and the first callback stays in place.
// settingsLoopFollows() can therefore ask again on each pass without resetting the phase of the
// loop.
void QXIntervalTicker::start(std::function<void()> tick) {
    if (timer_.active()) return;
    timer_ = orlen::MainQueue::everyCommon(interval_, [tick = std::move(tick)] {
        tick();
        return true;
    });
}

// Builds the parts that stay for the view's whole life: the column and the footer with Back. The
// screen is not among them; show() puts it above the footer and swaps it. The closing show() draws
// with both maps still empty, because the first probe waits for on_map().
QXPermissionWizardView::QXPermissionWizardView(Services services, Inputs inputs)
    : s_(std::move(services)), in_(std::move(inputs)) {
    attachPlainButtons(*this, style_);
    column_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    footer_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    divider_ = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    footer_->append(*divider_);
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    bar->set_margin_start(28);
    bar->set_margin_end(28);
    bar->set_margin_top(14);
    bar->set_margin_bottom(14);
    const QXResolvedBrand brand(in_.brand, in_.dark);
    auto* label = wizardLabel("Back", 12, Pango::Weight::NORMAL, brand.inkMuted);
    // The underline joins the list the label already has instead of replacing it, so the
    // attributes it came with stay.
    Pango::AttrList attrs = label->get_attributes();
    auto underline = Pango::Attribute::create_attr_underline(Pango::Underline::SINGLE);
    attrs.insert(underline);
    label->set_attributes(attrs);
    back_ = plainButton(label, [this] { back(); });
    bar->append(*back_);
    footer_->append(*bar);
    column_->append(*footer_);
    setChild(column_);
    show();
}

// The tickers are held by reference and may outlive the view, while their ticks call refresh() on
// it. They are stopped here as well as in on_unmap().
QXPermissionWizardView::~QXPermissionWizardView() {
    demoWatch_.reset();
    for (auto& c : activeWatch_) c.disconnect();
    s_.ticker.stop();
    s_.settingsLoop.stop();
}

// The result points into in_.permissions, which checklistAct() relies on to work out the row's
// index. Null means the id is unknown or belongs to a checklist step.
const QXPermission* QXPermissionWizardView::permission(const std::string& id) const {
    for (const auto& p : in_.permissions)
        if (p.id() == id) return &p;
    return nullptr;
}

// Measures from the data alone, so it needs no checklist on screen. Four permissions, one of them
// optional, and two steps give 6 rows and 6 benefit texts, permissions first, while the subtitle
// is made for 4 permissions, 1 optional, with steps present.
double QXPermissionWizardView::checklistHeight(const QXWizardProduct& product,
                                               const std::vector<QXPermission>& permissions,
                                               const std::vector<QXChecklistStep>& steps, const QXChecklistFit& fit) {
    int optional = 0;
    std::vector<std::string> benefits;
    for (const auto& p : permissions) {
        optional += p.isOptional() ? 1 : 0;
        benefits.push_back(p.benefit());
    }
    for (const auto& s : steps) benefits.push_back(s.benefit);
    const auto subtitle =
        ChecklistScreen::subtitleText(product, static_cast<int>(permissions.size()), optional, !steps.empty());
    return ChecklistScreen::checklistHeight(static_cast<int>(permissions.size() + steps.size()), subtitle, benefits,
                                            fit);
}

double QXPermissionWizardView::checklistHeight() const {
    return checklistHeight(in_.product, in_.permissions, s_.steps, s_.checklistFit);
}

// The state is a copy, so a later change to the maps or to the row being handled reaches the
// checklist only through another show().
QXChecklistState QXPermissionWizardView::checklistState() const {
    QXChecklistState state;
    state.product = in_.product;
    state.permissions = in_.permissions;
    state.steps = s_.steps;
    state.granted = granted_;
    state.tickedDead = tickedDead_;
    state.inSettingsID = inSettingsID_;
    return state;
}

bool QXPermissionWizardView::footerShown() const { return QXWizardViewRules::footerShown(in_.style, step_, count()); }
bool QXPermissionWizardView::backShown() const { return QXWizardViewRules::showsBack(in_.style, step_, count()); }

// Makes the screen of the step (or hands the one showing its new readings)
// and lays out the footer.
void QXPermissionWizardView::show() {
    const auto kind = screen();
    const bool sameStep = shownStep_ == step_;
    const QXResolvedBrand brand(in_.brand, in_.dark);
    Gtk::Widget* next = nullptr;
    if (kind == QXWizardScreen::checklist) {
        if (auto* list = dynamic_cast<ChecklistScreen*>(screen_); list && sameStep) {
            list->update(checklistState());
        } else {
            ChecklistScreen::Actions actions{[this](const std::string& id) { checklistAct(id); },
                                             [this] {
                                                 if (s_.skipOutstanding) s_.skipOutstanding(granted_);
                                                 if (in_.onClose) in_.onClose();
                                             },
                                             [this] {
                                                 if (in_.onClose) in_.onClose();
                                             }};
            next = Gtk::make_managed<ChecklistScreen>(in_.brand, in_.dark, checklistState(), std::move(actions),
                                                      s_.checklistFit);
        }
    } else if (kind == QXWizardScreen::permission) {
        // The index relies on screen() choosing this kind only for steps 0 to count() - 1: a step
        // of -1 would turn into a huge index in the cast.
        const auto& p = in_.permissions[static_cast<std::size_t>(step_)];
        PermissionScreen::Inputs inputs{in_.brand,
                                        in_.dark,
                                        in_.product,
                                        p,
                                        step_,
                                        count(),
                                        QXWizardViewRules::reads(granted_, p.id()),
                                        QXWizardViewRules::reads(tickedDead_, p.id())};
        inputs.forcedDidAsk = in_.forcedDidAsk;
        inputs.forcedLegacyNotice = in_.forcedLegacyNotice;
        // The id is copied into the callback, so the mark goes to the permission these inputs were
        // made for, whatever step_ is by then.
        inputs.onSkip = [this, id = p.id()] {
            if (s_.markSkipped) s_.markSkipped(id);
            advance();
        };
        inputs.onContinue = [this] { advance(); };
        // Going from step 0 to step 1 keeps the same widget and hands it the next permission's
        // inputs, which is why the step is not compared here as it is for the checklist.
        if (auto* screen = dynamic_cast<PermissionScreen*>(screen_))
            screen->update(std::move(inputs));
        else
            next = Gtk::make_managed<PermissionScreen>(s_.screen, std::move(inputs));
    } else if (kind == QXWizardScreen::summary) {
        // The summary and the done screen have no update path: each show() at their step builds a
        // new one from the current readings. The first callback works out the first outstanding
        // step when it is pressed, not when the screen is made.
        next = Gtk::make_managed<SummaryScreen>(
            in_.brand, in_.dark, in_.product, in_.permissions, granted_, [this] { setStep(firstOutstanding()); },
            [this] {
                if (s_.skipOutstanding) s_.skipOutstanding(granted_);
                if (in_.onClose) in_.onClose();
            });
    } else {
        next = Gtk::make_managed<DoneScreen>(in_.brand, in_.dark, in_.product, granted_, in_.permissions,
                                             [this] {
                                                 if (in_.onClose) in_.onClose();
                                             });
    }
    // next stays null when the present screen was updated in place. Otherwise the old one leaves
    // the column first, and screen_ must be replaced at once because the column held the managed
    // widget. Prepending keeps the screen above the footer, and the vertical expansion keeps the
    // footer at the bottom.
    if (next) {
        if (screen_) column_->remove(*screen_);
        next->set_vexpand(true);
        column_->prepend(*next);
        screen_ = next;
    }
    shownStep_ = step_;
    footer_->set_visible(footerShown());
    divider_->set_opacity(QXWizardViewRules::dividerOpacity(in_.style, step_));
    // Opacity alone would leave an unseen button that still takes clicks and keyboard focus, so
    // the pointer and focus flags change with it.
    const bool live = backShown();
    back_->set_opacity(live ? 1 : 0);
    back_->set_can_target(live);
    back_->set_focusable(live);
    back_->set_can_focus(live);
    const auto minimum = QXWizardViewRules::minimumSize(in_.style, step_, checklistHeight());
    set_size_request(minimum.width, minimum.height);
}

// Setting the current step again does nothing, not even a redraw. The window is refitted after
// show(), when the new step's size request is in place; an empty answer from the rules leaves the
// window's size alone.
void QXPermissionWizardView::setStep(int step) {
    if (step == step_) return;
    step_ = step;
    show();
    if (auto fit = QXChecklistRules::refitChecklist(in_.style, step_)) s_.fit.fitWindow(*fit);
}

// Tests the same condition that makes the button live, so a direct call cannot go back from a step
// where Back is hidden.
void QXPermissionWizardView::back() {
    if (backShown()) setStep(QXWizardViewRules::back(in_.style, step_));
}

void QXPermissionWizardView::advance() { setStep(QXWizardViewRules::advance(in_.style, step_, count())); }

// Reads everything into fresh maps and compares them with the old ones, so the screen and the
// record are touched only when there is a reason. For each permission a forced reading comes
// first, then its probe; with neither it counts as not granted.
void QXPermissionWizardView::refresh() {
    ++refreshes_;
    std::map<std::string, bool> next, dead;
    for (const auto& p : in_.permissions) {
        bool g = false;
        if (in_.forcedGrants && in_.forcedGrants->contains(p.id()))
            g = in_.forcedGrants->at(p.id());
        else if (p.probe())
            g = p.probe()();
        next[p.id()] = g;
        // Listen access is never read as denied on this system, so the
        // relaunch for a grant that came back after a denial stays dormant.
        if (g) {
            dead[p.id()] = false;
            PermissionKitSettings::relaunchTried.at(p.id()).remove(s_.screen.store);
        } else {
            // Only a permission that is not granted can be marked here: its own probe says no
            // while its checkbox probe says yes. Without a checkbox probe the mark is false.
            dead[p.id()] = p.checkboxProbe() ? p.checkboxProbe()() : false;
        }
    }
    // The comparison has to come before the move, which leaves dead without its readings.
    bool redraw = dead != tickedDead_;
    tickedDead_ = std::move(dead);
    // Step readings share the map with the permissions, so ids must differ across both; a step
    // with a permission's id would overwrite its reading.
    if (in_.style == QXWizardStyle::checklist)
        for (const auto& step : s_.steps) {
            if (in_.forcedGrants && in_.forcedGrants->contains(step.id))
                next[step.id] = in_.forcedGrants->at(step.id);
            else
                next[step.id] = step.isDone ? step.isDone() : false;
        }
    // The row being handled now reads as granted, so its handling ends. For a permission the card
    // flies home or is hidden; a step has no card here. The row's frame is asked for only below
    // step 0, where the checklist can be showing. A forced row is never released.
    if (!in_.forcedInSettings && inSettingsID_ && QXWizardViewRules::reads(next, *inSettingsID_)) {
        if (permission(*inSettingsID_)) {
            if (s_.flight)
                s_.flight->returnHome(step_ < 0 ? rowFrame(*inSettingsID_) : std::nullopt, *inSettingsID_);
            else
                s_.companion.hide(*inSettingsID_);
        }
        inSettingsID_.reset();
        settingsLoopFollows();
        redraw = true;
    }
    // The flag makes the first pass count as a change even if the maps agree. With no permissions
    // and no steps both are empty, and the record is still written once.
    const bool changed = !everRefreshed_ || next != granted_;
    everRefreshed_ = true;
    if (changed) {
        granted_ = std::move(next);
        if (s_.writeRecord) s_.writeRecord();
    }
    // A pass that changed nothing leaves the screen as it is.
    if (changed || redraw) show();
}

// Brings the fast loop in line with the state: it runs only while the view is mapped and an
// unforced row is being handled. A row set before mapping gets its loop when on_map() calls this.
void QXPermissionWizardView::settingsLoopFollows() {
    if (inSettingsID_ && !in_.forcedInSettings && get_mapped())
        s_.settingsLoop.start([this] { refresh(); });
    else
        s_.settingsLoop.stop();
}

// Coming back without a grant should free the row. The timer waits 0.3 s and then clears it only
// if the same row is still handled, its card was the last one shown and that card is gone. The
// refresh() below runs at once, so a grant found there has already released the row and the
// timer's id test fails.
void QXPermissionWizardView::activated() {
    if (in_.style == QXWizardStyle::checklist && !in_.forcedInSettings && inSettingsID_) {
        clearTimer_ = orlen::MainQueue::after(activationClearSeconds, [this, id = *inSettingsID_] {
            if (inSettingsID_ == id && s_.companion.lastShownID() == id && !s_.companion.isShowing()) {
                inSettingsID_.reset();
                settingsLoopFollows();
                show();
            }
        });
    }
    refresh();
}

void QXPermissionWizardView::request(const QXPermission& p) const {
    if (p.request() && s_.companion.effectivePane(p) == p.settingsURL()) p.request()();
}

void QXPermissionWizardView::demoAct(const std::string& id) {
    if (in_.style == QXWizardStyle::checklist && permission(id)) checklistAct(id);
}

// Takes one of four ways: a step is started; a granted permission opens its own screen; one that
// is switched on in a pane opens its screen and that pane; the others stay on the checklist, open
// the pane and then get the drag card.
void QXPermissionWizardView::checklistAct(const std::string& id) {
    const QXPermission* p = permission(id);
    if (!p) {
        for (const auto& step : s_.steps)
            if (step.id == id) {
                // The row is marked and redrawn before start() runs, so it already shows as being
                // handled whatever start() does.
                inSettingsID_ = id;
                settingsLoopFollows();
                show();
                if (step.start) step.start();
            }
        return;
    }
    // p points into the vector, so its distance from the first element is its step: the third
    // permission gives 2.
    const int index = static_cast<int>(p - in_.permissions.data());
    // Hides the card while the id is still known, then forgets the row. It does not redraw; the
    // setStep() after it does.
    auto leaveRow = [this] {
        if (!inSettingsID_) return;
        s_.companion.hide(*inSettingsID_);
        inSettingsID_.reset();
        settingsLoopFollows();
    };
    if (QXWizardViewRules::reads(granted_, id)) {
        leaveRow();
        setStep(index);
        return;
    }
    if (QXWizardViewRules::opensSwitchPane(p->requiresManualDrag(), s_.companion.isDragCapable(*p),
                                           s_.companion.effectivePane(*p))) {
        leaveRow();
        setStep(index);
        request(*p);
        // Nothing to step aside for: the window stays where it is.
        if (s_.openPane) s_.openPane(s_.companion.effectivePane(*p), [] {});
        return;
    }
    // Only another row's card is hidden; pressing the same row again leaves its card alone.
    if (inSettingsID_ && *inSettingsID_ != id) s_.companion.hide(*inSettingsID_);
    // Place and picture are taken before the row is marked and redrawn, so the flight starts from
    // the row as it was pressed.
    const auto frame = rowFrame(id);
    Glib::RefPtr<Gdk::Paintable> rowImage = frame && s_.picture ? s_.picture(*frame) : Glib::RefPtr<Gdk::Paintable>();
    inSettingsID_ = id;
    settingsLoopFollows();
    show();
    // insert() reports true only for a new id, so the system is asked once per permission in this
    // view's life. A second press still opens the pane.
    if (requested_.insert(id).second) request(*p);
    // The callback may run only after the pane has opened, so it carries its own copy of the
    // permission, the frame and the picture.
    const QXPermission held = *p;
    auto arrive = [this, held, frame, rowImage] {
        if (!s_.companion.isDragCapable(held)) return;
        QXDragCompanion::Arrival landed;
        if (s_.flight)
            landed = [this, frame, rowImage](const QXRect& to, Glib::RefPtr<Gdk::Texture> strip) {
                s_.flight->flyOut(rowImage, frame, strip, to);
            };
        s_.companion.show(in_.product, in_.brand, held, QXDragCompanion::Mode::manualAdd, std::move(landed));
    };
    if (s_.openPane)
        s_.openPane(s_.companion.effectivePane(*p), std::move(arrive));
    else
        arrive();
}

std::optional<QXRect> QXPermissionWizardView::rowFrame(const std::string& id) const {
    auto* list = dynamic_cast<ChecklistScreen*>(screen_);
    if (!list) return std::nullopt;
    const auto frames = list->rowFrames();
    auto it = frames.frames.find(id);
    // A row that is not listed or has no width gives no frame, and callers then go without a
    // starting place.
    if (it == frames.frames.end() || it->second.width <= 0) return std::nullopt;
    return QXRect{it->second.x, it->second.y, it->second.width, it->second.height};
}

void QXPermissionWizardView::on_map() {
    // The base class marks the widget as mapped, which settingsLoopFollows() tests further down.
    QXBin::on_map();
    // Set directly instead of through setStep(): the first refresh() counts as a change and ends
    // in show() anyway.
    if (in_.initialStep) {
        step_ = *in_.initialStep;
    }
    if (in_.forcedInSettings) inSettingsID_ = in_.forcedInSettings;
    refresh();
    s_.ticker.start([this] { refresh(); });
    settingsLoopFollows();
    if (s_.notifications)
        demoWatch_ = s_.notifications->observe(
            demoActName, [this](const orlen::Notification& note) { demoAct(note.object); },
            orlen::NotificationCenter::Delivery::MainLoop);
    // Old watches go first so that no window is watched twice. The new list covers the top-levels
    // that exist at this moment.
    for (auto& c : activeWatch_) c.disconnect();
    activeWatch_.clear();
    for (auto* w : Gtk::Window::list_toplevels()) {
        activeWatch_.push_back(w->property_is_active().signal_changed().connect([this, w] {
            // The signal comes for losing focus too; only gaining it counts.
            if (w->property_is_active().get_value()) activated();
        }));
    }
}

// Drops the pending row clearing along with the timers and watches, but keeps inSettingsID_, so
// mapping the view again resumes the loop for that row.
void QXPermissionWizardView::on_unmap() {
    demoWatch_.reset();
    for (auto& c : activeWatch_) c.disconnect();
    activeWatch_.clear();
    s_.ticker.stop();
    s_.settingsLoop.stop();
    clearTimer_ = orlen::ScopedTimer();
    QXBin::on_unmap();
}

// The ground is painted before the base class draws the children, so it lies behind them. Without
// a ground colour nothing is painted, even if a top colour is set.
void QXPermissionWizardView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const QXResolvedBrand brand(in_.brand, in_.dark);
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    if (brand.ground) {
        if (brand.groundTop) {
            const graphene_point_t top{0, 0}, bottom{0, static_cast<float>(get_height())};
            // The colours are copied out because rgba() returns temporaries whose gobj() pointers
            // end with the statement.
            const GdkRGBA a = *rgba(*brand.groundTop).gobj(), b = *rgba(*brand.ground).gobj();
            const GskColorStop stops[] = {{0, a}, {1, b}};
            gtk_snapshot_append_linear_gradient(snapshot->gobj(), &bounds, &top, &bottom, stops, 2);
        } else {
            const GdkRGBA fill = *rgba(*brand.ground).gobj();
            gtk_snapshot_append_color(snapshot->gobj(), &fill, &bounds);
        }
    }
    QXBin::snapshot_vfunc(snapshot);
}

}  // namespace qx
