/*
 * Shows a value on a button and changes it through a popup or assistive steps. A click goes
 * through toggle to setOpen, which presents the popup; the popup answers through its commit and
 * cancel handlers, and both end in setOpen(false). The close handler hands the reason to closed,
 * which decides whether a staged day is written. The stage object is shared with the popup, so it
 * must be put in order before each close is asked for.
 */
#include "QXMenuKit/QXDateField.hpp"

#include <gtk/gtk.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXMenuStyle.hpp"
#include "QXMenuKit/QXPlainButton.hpp"

namespace qx {

QXDateField::QXDateField(std::string label, QXDateBinding selection, QXDateComponents components,
                         std::optional<QXInstantRange> range, int step, QXCalendar calendar,
                         QXPopupPresenter& presenter, QXDateFieldOptions options)
    : Glib::ObjectBase("QXDateField"),
      label_(std::move(label)),
      selection_(std::move(selection)),
      components_(components),
      range_(range),
      step_(step),
      calendar_(std::move(calendar)),
      presenter_(presenter),
      clock_(options.clock ? options.clock : presenter.clock()),
      pressReaches_(options.pressReachesField) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, QXDateRules::hint(components_).c_str(), -1);
    QXPlainButton::apply(*this);
    add_css_class("qx-date-field");
    set_child(faceView_);
    anchor_.set(this);
    signal_clicked().connect([this] { toggle(); });
    // The flag is captured by its own shared pointer, so a notification arriving after the
    // destructor has run reads false instead of touching the field.
    property_has_focus().signal_changed().connect([this, alive = alive_] {
        if (*alive) refresh();
    });
    property_sensitive().signal_changed().connect([this, alive = alive_] {
        if (*alive) refresh();
    });
    refresh();
}

// Clearing the flag first turns the close handler into a no-op, so a day still staged is not
// written while the field is being destroyed.
QXDateField::~QXDateField() {
    *alive_ = false;
    if (open_) presenter_.close(QXPopupClose::dismissed, popup_);
}

std::optional<std::string> QXDateField::faceText() const {
    return QXDateRules::faceText(selection_.get(), components_, calendar_);
}

std::string QXDateField::spokenValue() const {
    return QXDateRules::spokenValue(selection_.get(), components_, calendar_);
}

bool QXDateField::swallowing() const {
    return swallowSince_ && clock_->monotonic() - *swallowSince_ < swallowSeconds;
}

void QXDateField::refresh() {
    auto text = faceText();
    QXFieldFace face;
    face.text = text ? *text : QXDateRules::placeholder(components_);
    face.placeholder = !text;
    face.leading = components_ == QXDateComponents::time ? QXGlyph::clock : QXGlyph::calendar;
    face.open = open_;
    face.focused = has_focus();
    face.disabled = !is_sensitive();
    face.font = 15 * QXEnvironment::of(*this).appearance.textScale;
    faceView_.setFace(face);
    const std::string value = spokenValue();
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
}

void QXDateField::write(std::optional<QXInstant> value) {
    selection_.set(value ? std::optional(QXDateRules::clamp(*value, range_)) : std::nullopt);
    refresh();
}

void QXDateField::toggle() {
    if (!is_sensitive()) return;
    // The press that closed the popup may also arrive here as a click and would reopen it. One
    // such click is dropped: after a close at 10.0 s, a click at 10.2 s is ignored, and the next
    // at 10.3 s opens because the mark is already reset.
    if (swallowSince_) {
        const bool within = swallowing();
        swallowSince_.reset();
        if (within) return;
    }
    setOpen(!open_);
}

void QXDateField::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    refresh();
    if (!open_) {
        presenter_.close(QXPopupClose::dismissed, popup_);
        return;
    }
    stage_->clear();
    const QXEnvironment env = QXEnvironment::of(*this);
    popup_ = presenter_.present(
        anchor_, env.style, env.colorScheme(), minWidth,
        [this, alive = alive_](QXPopupClose reason) {
            if (*alive) closed(reason);
        },
        [this, alive = alive_]() -> Gtk::Widget* {
            QXDatePopupInput in{components_, selection_.get(), calendar_, range_, step_, selection_.allowsClear,
                                false, stage_};
            // The stage is emptied before the close because a dismissed close counts as
            // acceptance; a day left there would be settled over the value just written.
            in.commit = [this, alive](std::optional<QXInstant> v) {
                if (!*alive) return;
                stage_->clear();
                write(v);
                setOpen(false);
            };
            in.cancel = [this, alive] {
                if (!*alive) return;
                // Both steps matter: no day is left to settle, and the escaped mark makes commits
                // refuse a dismissed close.
                stage_->day.reset();
                stage_->escaped = true;
                setOpen(false);
            };
            in.clock = clock_;
            popupView_ = Gtk::make_managed<QXDatePopup>(std::move(in));
            return popupView_;
        });
}

// Settles the stage for every reason, since settle also clears it. Its result is already clamped,
// so it goes to the binding directly, and refresh comes last to show the new value and state.
void QXDateField::closed(QXPopupClose reason) {
    popupView_ = nullptr;
    if (auto v = QXDateRules::settle(QXDateRules::commits(reason, *stage_), *stage_, selection_.get(), calendar_,
                                     range_))
        selection_.set(*v);
    open_ = false;
    switch (reason) {
    case QXPopupClose::dismissed: grab_focus(); break;
    case QXPopupClose::ownField: {
        const bool reaches = pressReaches_.value_or(
            QXPlatform::dismissingPressReachesAnchor(get_display() ? get_display()->gobj() : nullptr));
        if (reaches) swallowSince_ = clock_->monotonic();
        break;
    }
    default: break;
    }
    refresh();
}

// Unlike write, a step that would leave the range changes nothing; it is not clamped to the limit.
void QXDateField::adjust(int sign) {
    if (!is_sensitive()) return;
    auto now = QXDatePopup::instantOf(clock_->wall());
    if (auto v = QXDateRules::adjusted(selection_.get(), sign, components_, step_, calendar_, range_, now)) {
        selection_.set(*v);
        refresh();
    }
}

}  // namespace qx
