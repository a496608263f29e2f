/*
 * Keeps one banner view and moves it between windows, with a desktop notification as the fallback.
 * show() asks anchorWindow() for a place, detaches the view if that place has changed, then either
 * attaches it to the anchor's layer or sends the notification. anchor_ and notified_ record which
 * of the two is out, and show() leaves exactly one of them set. Button clicks and the
 * notification's action only run the callbacks in services_; taking the banner down is left to a
 * call of hide().
 */
#include "Feedback/FeedbackBannerPanel.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>
#include <vector>

#include <giomm/notification.h>
#include <giomm/simpleaction.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "QXMenuKit/QXWindowLayer.hpp"

namespace orlen {

namespace {

constexpr const char* layerKey = "orlen-feedback-banner-layer";

// A window without a surface yet, or whose surface is not a toplevel, counts as not minimised.
bool minimized(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    return surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

}  // namespace

int FeedbackBannerPanel::bannerWidth(int windowWidth) {
    // A 600 px window gives 576, cut to 460; 400 gives 376; 300 gives 276, raised to 280, so
    // narrow windows lose part of the side room.
    return std::clamp(windowWidth - sideRoom, smallestWidth, widestBanner);
}

void FeedbackBannerPanel::placeBanners(Gtk::Overlay& overlay) {
    // The plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // Returning FALSE leaves any other child to the overlay's own placement.
    auto place = +[](GtkOverlay* layer, GtkWidget* child, GdkRectangle* out, gpointer) -> gboolean {
        auto* banner = dynamic_cast<FeedbackBannerView*>(Glib::wrap(child));
        if (!banner) return FALSE;
        const int across = gtk_widget_get_width(GTK_WIDGET(layer));
        const int width = bannerWidth(across);
        const int room = FeedbackBannerView::shadowRoom;
        int minimum = 0, natural = 0;
        // The height is measured for the full width, shadow room included, as the text's height
        // can depend on it. For a layer 600 px wide the banner is 460, so the child gets x = 70 -
        // 16 = 54 and width 492, and its own margins bring the capsule back to 70..530.
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width + 2 * room, &minimum, &natural, nullptr, nullptr);
        *out = GdkRectangle{(across - width) / 2 - room, belowTop, width + 2 * room, std::max(minimum, natural)};
        return TRUE;
    };
    g_signal_connect(overlay.gobj(), "get-child-position", G_CALLBACK(place), nullptr);
}

Gtk::Window* FeedbackBannerPanel::anchorWindow(const Glib::RefPtr<Gtk::Application>& application,
                                               Gtk::Window* composer, Gtk::Window* main) {
    if (!application) return nullptr;
    // The same window may be listed up to three times; that changes nothing, since the first to
    // pass the tests is returned.
    std::vector<Gtk::Window*> candidates;
    if (Gtk::Window* active = application->get_active_window()) candidates.push_back(active);
    if (main) candidates.push_back(main);
    // GTK keeps the application's windows most recently active first.
    for (Gtk::Window* window : application->get_windows()) candidates.push_back(window);
    for (Gtk::Window* window : candidates) {
        if (!window->get_visible() || !window->get_mapped() || minimized(*window)) continue;
        if (window == composer || window->get_modal()) continue;
        if (window->get_width() < smallestWidth || window->get_height() < smallestHeight) continue;
        return window;
    }
    return nullptr;
}

FeedbackBannerPanel::FeedbackBannerPanel(Services services) : services_(std::move(services)) {
    // The action is added only if the application has none of that name, so an existing one keeps
    // its handler.
    if (services_.application && !services_.application->lookup_action(tellUsAction)) {
        auto action = Gio::SimpleAction::create(tellUsAction);
        // track_object ties the slot to this trackable panel, so it is disconnected when the panel
        // is destroyed.
        action->signal_activate().connect(sigc::track_object([this](const Glib::VariantBase&) {
            if (services_.tellUs) services_.tellUs();
        }, *this));
        services_.application->add_action(action);
    }
}

FeedbackBannerPanel::~FeedbackBannerPanel() {
    // The panel owns the view, so the view has to leave its overlay before the member is
    // destroyed.
    hide();
    if (services_.application) services_.application->remove_action(tellUsAction);
    if (view_) {
        if (auto* parent = view_->get_parent()) {
            if (auto* overlay = dynamic_cast<Gtk::Overlay*>(parent)) overlay->remove_overlay(*view_);
        }
    }
}

Gtk::Window* FeedbackBannerPanel::anchorWindow() const {
    return anchorWindow(services_.application, services_.composerWindow ? services_.composerWindow() : nullptr,
                        services_.mainWindow ? services_.mainWindow() : nullptr);
}

void FeedbackBannerPanel::make() {
    view_ = std::make_unique<FeedbackBannerView>(
        [this] {
            if (services_.tellUs) services_.tellUs();
        },
        [this] {
            if (services_.dismiss) services_.dismiss();
        });
}

Gtk::Overlay& FeedbackBannerPanel::layer(Gtk::Window& window) {
    // The window's content goes under a layer of its own, once.
    bool made = false;
    auto& overlay = qx::QXWindowLayer::of(window, layerKey, &made);
    // Connected only for a new layer; doing it at each show would pile up handlers on the same
    // overlay.
    if (made) placeBanners(overlay);
    return overlay;
}

void FeedbackBannerPanel::show(FeedbackTrigger trigger) {
    if (!view_) make();
    Gtk::Window* anchor = anchorWindow();
    // An unchanged anchor keeps the view where it is. Otherwise it is detached first, because a
    // GTK widget can have only one parent and add_overlay() needs it free.
    if (anchor != anchor_ || !anchor) {
        if (auto* parent = dynamic_cast<Gtk::Overlay*>(view_->get_parent())) parent->remove_overlay(*view_);
        anchor_ = nullptr;
    }
    if (!anchor) {
        view_->clear();
        auto notification = Gio::Notification::create(FeedbackBannerView::title(trigger));
        notification->set_body(FeedbackBannerView::rewardSentence);
        // g++ 12 misreads the standard library's inlined string copy in this
        // concatenation as writing past its buffer (a known false alarm of its
        // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
        notification->add_button(FeedbackBannerView::tellUsLabel, std::string("app.") + tellUsAction);
ORLEN_STRING_COPY_ALARMS_ON
        if (services_.application) services_.application->send_notification(notificationID, notification);
        notified_ = true;
        return;
    }
    if (notified_) {
        // No check for a null application is needed: anchorWindow() finds no anchor without one,
        // so this point would not be reached.
        services_.application->withdraw_notification(notificationID);
        notified_ = false;
    }
    // A null anchor_ here means the view has no parent. A repeated show() on the same window skips
    // this and only updates the row.
    if (!anchor_) {
        Gtk::Overlay& overlay = layer(*anchor);
        overlay.add_overlay(*view_);
        overlay.set_clip_overlay(*view_, false);
        // Left out of the overlay's measuring, the banner cannot raise the window's minimum size.
        overlay.set_measure_overlay(*view_, false);
        anchor_ = anchor;
    }
    view_->show(trigger);
}

void FeedbackBannerPanel::hide() {
    // Before the first show(), or when repeated, hide() finds nothing to withdraw or detach.
    if (notified_ && services_.application) services_.application->withdraw_notification(notificationID);
    notified_ = false;
    if (!view_) return;
    view_->clear();
    if (auto* parent = dynamic_cast<Gtk::Overlay*>(view_->get_parent())) parent->remove_overlay(*view_);
    anchor_ = nullptr;
}

}  // namespace orlen
