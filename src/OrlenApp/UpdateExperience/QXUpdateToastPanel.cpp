/*
 * Shows a short-lived toast over the main window, or a desktop notification when that window is
 * not on screen. show posts to the main queue, present picks between the two forms, and both end
 * through scheduleDismiss and dismiss. up_ covers both forms and is cleared only by dismiss, so
 * every path that sets it must also arrange for a dismissal. The release notes link of a
 * notification comes back through an application action, registered for as long as the panel
 * lives.
 */
#include "UpdateExperience/QXUpdateToastPanel.hpp"
#include "Core/CompilerAlarms.hpp"

#include <giomm/notification.h>
#include <gtkmm/overlay.h>

#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXWindowLayer.hpp"
#include "UpdateExperience/QXUpdateToastView.hpp"

namespace qx {

namespace {
constexpr const char* layerKey = "qx-update-toast-layer";

// A minimised window can still count as visible and mapped, so the toplevel's state is checked as
// well.
bool onScreen(Gtk::Window& window) {
    if (!window.get_visible() || !window.get_mapped()) return false;
    auto surface = window.get_surface();
    if (surface && GDK_IS_TOPLEVEL(surface->gobj()) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface->gobj())) & GDK_TOPLEVEL_STATE_MINIMIZED))
        return false;
    return true;
}
}  // namespace

QXUpdateToastPanel::QXUpdateToastPanel(Services services) : services_(std::move(services)) {
    if (services_.application) {
        notes_ = Gio::SimpleAction::create(notesAction, Glib::VariantType("s"));
        notes_->signal_activate().connect(sigc::track_object([this](const Glib::VariantBase& target) {
            // The action is declared with type "s", so its target is the string put on the
            // notification's button: the notes address.
            auto uri = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target).get();
            if (services_.openURI) services_.openURI(uri);
        }, *this));
        services_.application->add_action(notes_);
    }
}

QXUpdateToastPanel::~QXUpdateToastPanel() {
    *alive_ = false;
    dismiss();
    // The action's handler calls into this panel, so the application must not keep it any longer.
    if (notes_ && services_.application) services_.application->remove_action(notesAction);
}

Gtk::Overlay& QXUpdateToastPanel::layer(Gtk::Window& window) { return QXWindowLayer::of(window, layerKey); }

void QXUpdateToastPanel::show(const std::string& appName, const std::string& version,
                              const std::optional<std::string>& notesURL) {
    // The strings are captured by copy because the caller's may be gone when this runs. The weak
    // pointer expires with the panel, and the posted call then does nothing.
    orlen::MainQueue::post([this, life = std::weak_ptr<bool>(alive_), appName, version, notesURL] {
        if (!life.expired()) present(appName, version, notesURL);
    });
}

void QXUpdateToastPanel::present(const std::string& appName, const std::string& version,
                                 const std::optional<std::string>& notesURL) {
    // A request made while a toast or notification is up is dropped, not queued.
    if (up_) return;
    Gtk::Window* window = services_.mainWindow ? services_.mainWindow() : nullptr;
    if (!window || !onScreen(*window)) {
        notify(appName, version, notesURL);
        return;
    }
    up_ = true;
    view_ = std::make_unique<QXUpdateToastView>(
        appName, version, notesURL, services_.icon,
        QXUpdateToastView::Actions{[this](bool inside) {
                                       // The toast stays as long as the pointer is inside; leaving
                                       // starts the full dismissAfter again, not the time that was
                                       // left.
                                       if (inside)
                                           timer_.cancel();
                                       else
                                           scheduleDismiss();
                                   },
                                   [this] { dismiss(); }, services_.openURI});
    view_->set_halign(Gtk::Align::END);
    view_->set_valign(Gtk::Align::END);
    view_->set_margin_end(inset);
    view_->set_margin_bottom(inset);
    // This bars the children from focus too, so the keyboard stays with the window's content when
    // the toast appears.
    view_->set_can_focus(false);
    view_->set_focusable(false);
    window_ = window;
    auto& overlay = layer(*window);
    overlay.add_overlay(*view_);
    // The toast never takes the window's input from its content beyond its own area.
    overlay.set_clip_overlay(*view_, false);
    // Left out of the overlay's measuring, so a long line in the toast cannot make the window ask
    // for more room.
    overlay.set_measure_overlay(*view_, false);
    // A window that goes away takes its toast with it.
    windowGone_ = window->signal_destroy().connect(sigc::track_object(
        [this, life = std::weak_ptr<bool>(alive_)] {
            if (!life.expired()) dismiss();
        },
        *this));
    scheduleDismiss();
}

void QXUpdateToastPanel::notify(const std::string& appName, const std::string& version,
                                const std::optional<std::string>& notesURL) {
    // With no application there is nothing to send through, and up_ stays false so that a later
    // request can still be shown.
    if (!services_.application) return;
    auto notification = Gio::Notification::create(QXUpdateToastView::line(appName, version));
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    if (notesURL && notes_)
        notification->add_button_variant(QXUpdateToastView::linkTitle, std::string("app.") + notesAction,
                                         Glib::Variant<Glib::ustring>::create(*notesURL));
ORLEN_STRING_COPY_ALARMS_ON
    services_.application->send_notification(notificationID, notification);
    // No view exists in this form; the flag and the timer hold back further requests for
    // dismissAfter, as a toast would.
    up_ = true;
    notified_ = true;
    scheduleDismiss();
}

void QXUpdateToastPanel::scheduleDismiss() {
    // Cancelling first keeps a single countdown, so an earlier one cannot end the toast too soon.
    timer_.cancel();
    timer_ = services_.clock.after(dismissAfter, [this, life = std::weak_ptr<bool>(alive_)] {
        if (!life.expired()) dismiss();
    });
}

// Reached from the close action, the timer, the window's destruction and the destructor, so each
// step also works with nothing up. For a notification it only resets the timer and flags.
void QXUpdateToastPanel::dismiss() {
    timer_.cancel();
    timer_ = {};
    windowGone_.disconnect();
    if (view_) {
        // The view must leave its overlay before it is freed. If it no longer has a parent, the
        // cast yields null and the removal is skipped.
        if (auto* overlay = dynamic_cast<Gtk::Overlay*>(view_->get_parent())) overlay->remove_overlay(*view_);
        view_.reset();
    }
    window_ = nullptr;
    up_ = false;
    notified_ = false;
}

}  // namespace qx
