/*
 * Each click goes through toggle(), and opening hands the presenter two callbacks: one that builds
 * the list and one that hears how the popup closed. A chosen row is first parked in a holder
 * shared with the list, then the popup is asked to close. The close callback settles the parked
 * action by the reason it gets, and may also arm the mark that makes the next toggle() do nothing.
 * Callbacks check a shared flag before they touch the button.
 */
#include "QXMenuKit/QXActionMenu.hpp"

#include <gtk/gtk.h>

#include "QXMenuKit/QXPlainButton.hpp"
#include <gtkmm/scrolledwindow.h>

#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace qx {

QXActionMenu::QXActionMenu(std::string accessibilityLabel, std::vector<QXMenuSection> sections, Gtk::Widget& label,
                           QXPopupPresenter& presenter, Options options)
    : Glib::ObjectBase("QXActionMenu"),
      sections_(std::move(sections)),
      presenter_(presenter),
      clock_(options.clock ? options.clock : presenter.clock()),
      pressReachesButton_(options.pressReachesButton) {
    QXPlainButton::apply(*this);
    add_css_class("qx-action-menu");
    set_child(label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibilityLabel.c_str(), -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Shows actions", -1);
    anchor_.set(this);
    signal_clicked().connect([this] { toggle(); });
}

// The callbacks hold their own reference to the flag, so it can still be read once the button is
// gone.
QXActionMenu::~QXActionMenu() { *alive_ = false; }

bool QXActionMenu::swallowing() const {
    return swallowSince_ && clock_->monotonic() - *swallowSince_ < swallowSeconds;
}

void QXActionMenu::toggle() {
    if (swallowSince_) {
        const bool within = swallowing();
        // The first click uses up the mark whatever its age. After a close at 10.0 s, a click at
        // 10.3 is ignored and the one after it opens; a first click at 10.6 opens at once.
        swallowSince_.reset();
        if (within) return;
    }
    setOpen(!open_);
}

void QXActionMenu::setOpen(bool open) {
    if (open == open_) return;
    // Set before the presenter is called, so a nested call asking for the same state returns at
    // the check above.
    open_ = open;
    if (open_) {
        const QXEnvironment env = QXEnvironment::of(*this);
        popup_ = presenter_.present(
            anchor_, env.style, env.colorScheme(), minWidth,
            [this, alive = alive_](QXPopupClose reason) {
                if (*alive) closed(reason);
            },
            [this] { return makeList(); });
    } else {
        presenter_.close(QXPopupClose::dismissed, popup_);
    }
}

// The list gets its own copy of the sections, so a later setSections() shows only in the next list
// built here.
Gtk::Widget* QXActionMenu::makeList() {
    auto* list = Gtk::make_managed<QXActionList>(
        sections_, false,
        [this, alive = alive_, pending = pending_](const QXMenuAction& row) {
            // Parking has to come before closing: if the close reaches closed() before it returns,
            // an action parked afterwards would miss its take().
            pending->park(row.action);
            if (*alive) setOpen(false);
        },
        [this, alive = alive_] {
            if (*alive) setOpen(false);
        });
    // The open list is read by the button's name ("Orlen menu"...).
    gtk_accessible_update_relation(GTK_ACCESSIBLE(list->gobj()), GTK_ACCESSIBLE_RELATION_LABELLED_BY, gobj(), nullptr, -1);
    // Rows past the height cap scroll; the highlighted row is brought into view.
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_propagate_natural_width(true);
    scroller->set_has_frame(false);
    scroller->set_child(*list);
    return scroller;
}

void QXActionMenu::closed(QXPopupClose reason) {
    open_ = false;
    switch (reason) {
        case QXPopupClose::dismissed:
            // open_ is already false, so the action finds the menu closed. This method touches no
            // member once the action has returned.
            if (auto action = pending_->take()) action();
            break;
        case QXPopupClose::ownField: {
            // Only a press that will also activate the button is swallowed;
            // otherwise the next real click would be eaten.
            const bool reaches = pressReachesButton_.value_or(
                QXPlatform::dismissingPressReachesAnchor(get_display() ? get_display()->gobj() : nullptr));
            if (reaches) swallowSince_ = clock_->monotonic();
            pending_->drop();
            break;
        }
        case QXPopupClose::outside:
        case QXPopupClose::replaced:
        case QXPopupClose::parentClosed: pending_->drop(); break;
    }
}

}  // namespace qx
