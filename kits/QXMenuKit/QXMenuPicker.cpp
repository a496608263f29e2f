/*
 * Runs a field button and its popup list as one open or closed state. A click passes through the
 * toggle to the setter, which presents the list or asks the presenter to close it; the close
 * callback then settles focus and whether the next click is swallowed. Choices travel as positions
 * through virtual functions that the typed picker supplies. Callbacks given to the popup check a
 * shared flag before they touch the field.
 */
#include "QXMenuKit/QXMenuPicker.hpp"

#include <gtk/gtk.h>

#include "QXMenuKit/QXPlainButton.hpp"

#include "QXMenuKit/QXEnvironment.hpp"

namespace qx {

// Doesn't draw the face: the functions that give the options and the selection are pure virtual
// until the typed picker is built, so its constructor makes the first refresh.
QXPickerField::QXPickerField(std::string label, std::size_t searchThreshold, QXPopupPresenter& presenter,
                             QXMenuPickerOptions options)
    : Glib::ObjectBase("QXMenuPicker"),
      label_(std::move(label)),
      threshold_(searchThreshold),
      presenter_(presenter),
      clock_(options.clock ? options.clock : presenter.clock()),
      pressReaches_(options.pressReachesField) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_COMBO_BOX, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "Shows the choices", -1);
    QXPlainButton::apply(*this);
    add_css_class("qx-picker");
    set_child(faceView_);
    anchor_.set(this);
    signal_clicked().connect([this] { toggle(); });
    // The face follows focus, sensitivity and the text size while it is on
    // screen, and is drawn afresh each time it comes back. Off screen it
    // reads nothing: the toolkit takes the focus from a field that is being
    // let go, when the owner its binding reads may be gone already.
    property_has_focus().signal_changed().connect([this, alive = alive_] {
        if (*alive && get_mapped()) refresh();
    });
    property_sensitive().signal_changed().connect([this, alive = alive_] {
        if (*alive && get_mapped()) refresh();
    });
    signal_map().connect([this, alive = alive_] {
        if (*alive) refresh();
    });
}

QXPickerField::~QXPickerField() { stop(); }

// The callbacks hold the flag by shared pointer, so they can still read it after the field is
// destroyed.
void QXPickerField::stop() { *alive_ = false; }

// With a close at 10.0 and a limit of 0.5, a click at 10.3 is swallowed and one at 10.5 is not.
bool QXPickerField::swallowing() const {
    return swallowSince_ && clock_->monotonic() - *swallowSince_ < swallowSeconds;
}

std::string QXPickerField::valueText() const {
    auto at = current();
    auto options = indexed();
    return at ? options[*at].label : std::string("None");
}

// The position indexes the options unchecked, so both virtual functions must describe the same
// list.
void QXPickerField::refresh() {
    auto options = indexed();
    auto at = current();
    QXFieldFace face;
    face.text = at ? options[*at].label : label_;
    face.placeholder = !at;
    face.trailing = QXGlyph::chevronDown;
    face.open = open_;
    face.focused = has_focus();
    face.disabled = !is_sensitive();
    face.font = 15 * QXEnvironment::of(*this).appearance.textScale;
    faceView_.setFace(face);
    const std::string value = valueText();
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, value.c_str(), -1);
}

void QXPickerField::toggle() {
    if (!is_sensitive()) return;
    // The mark is spent by the first click, in time or late, so at most one click is dropped.
    // Without it, the press that closed the popup would open it again.
    if (swallowSince_) {
        const bool within = swallowing();
        swallowSince_.reset();
        if (within) return;
    }
    setOpen(!open_);
}

void QXPickerField::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    refresh();
    if (open_) {
        const QXEnvironment env = QXEnvironment::of(*this);
        // Copied at opening: options set while the popup is open don't change the rows it shows.
        auto options = indexed();
        auto selection = current();
        popup_ = presenter_.present(
            anchor_, env.style, env.colorScheme(), minWidth,
            [this, alive = alive_](QXPopupClose reason) {
                if (*alive) closed(reason);
            },
            [this, options, selection, alive = alive_]() -> Gtk::Widget* {
                QXOptionList::Options o;
                o.options = options;
                o.selection = selection;
                o.label = label_;
                o.searchThreshold = threshold_;
                o.onPick = [this, alive](std::size_t i) {
                    if (!*alive) return;
                    write(i);          // the binding first
                    setOpen(false);    // then the popup closes as dismissed
                };
                o.onCancel = [this, alive] {
                    if (*alive) setOpen(false);
                };
                o.clock = clock_;
                return Gtk::make_managed<QXOptionList>(std::move(o));
            });
    } else {
        presenter_.close(QXPopupClose::dismissed, popup_);
    }
}

// Clears the state directly, as the setter would ask the presenter to close again. The refresh at
// the end serves closes that didn't start in the setter.
void QXPickerField::closed(QXPopupClose reason) {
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

// With positions 0, 1 and 2 and 1 disabled, a step of +1 from 0 gives 2 and from 2 gives none;
// from 1, either direction gives 0.
std::optional<std::size_t> QXPickerField::adjusted(const std::vector<QXIndexOption>& options,
                                                   std::optional<std::size_t> current, int step) {
    std::vector<std::size_t> enabled;
    for (const auto& o : options)
        if (!o.disabled) enabled.push_back(o.value);
    if (enabled.empty()) return std::nullopt;
    auto at = current ? std::find(enabled.begin(), enabled.end(), *current) : enabled.end();
    if (at == enabled.end()) return enabled.front();
    // Signed, so that stepping back from the first entry gives -1 and not a huge index.
    const long next = static_cast<long>(at - enabled.begin()) + (step > 0 ? 1 : -1);
    if (next < 0 || next >= static_cast<long>(enabled.size())) return std::nullopt;
    return enabled[static_cast<std::size_t>(next)];
}

// Writes the binding without opening the popup; at either end nothing is written.
void QXPickerField::adjust(int step) {
    if (!is_sensitive()) return;
    if (auto to = adjusted(indexed(), current(), step)) write(*to);
}

}  // namespace qx
