/*
 * Owns the wizard's top-level window and supplies the view with what it needs from outside.
 * present() builds the window from the wizard's current configuration, or brings forward the one
 * that exists; both ways of closing meet in windowDidClose(), after which present() builds again.
 * window_ being null means there is no window, and view_ and overlay_ are borrowed from it and
 * cleared with it. Work posted to the main queue carries alive_ and checks it before touching this
 * object.
 */
#include "OrlenApp/Permissions/QXPermissionWizardWindow.hpp"

#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>
#include <gtkmm/overlay.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>
#include <gtkmm/windowhandle.h>
#include <gtk/gtk.h>
#include "Platform/AppActivation.hpp"

namespace qx {

QXPermissionWizardWindow::QXPermissionWizardWindow(Services services) : s_(std::move(services)) {}

// Clears the shared flag first: callbacks already queued hold their own reference to it and return
// when it is false. The record is not written here; that belongs to windowDidClose().
QXPermissionWizardWindow::~QXPermissionWizardWindow() {
    *alive_ = false;
    for (auto& c : broughtForwardToken_) c.disconnect();
    closeObserver_.disconnect();
    if (window_) window_->destroy();
}

// The monitor's height comes from the supplied reading if there is one, else from the monitor
// under the window's surface, else from the first monitor listed. The last case covers the first
// sizing in present(), when the window has no surface yet. Without any of them the height stays
// empty and the rules decide.
QXWizardSize QXPermissionWizardWindow::size(bool checklist) const {
    std::optional<double> monitor;
    if (window_) {
        if (s_.monitorHeight) {
            monitor = s_.monitorHeight(*window_);
        } else {
            auto display = window_->get_display();
            Glib::RefPtr<Gdk::Monitor> m;
            if (auto surface = window_->get_surface()) m = display->get_monitor_at_surface(surface);
            if (!m) {
                auto monitors = display->get_monitors();
                if (monitors->get_n_items() > 0)
                    m = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
            }
            if (m) {
                Gdk::Rectangle geometry;
                m->get_geometry(geometry);
                monitor = geometry.get_height();
            }
        }
    }
    // Zero stands for no view, so present() has to create the view before it asks for a size.
    const double needed = view_ ? view_->checklistHeight() : 0;
    return QXWizardViewRules::windowSize(checklist, QXWizardViewRules::availableHeight(monitor), needed);
}

// Without a brand the wizard is not configured, and the call only reports that. With activate
// false the window is shown without asking for focus.
void QXPermissionWizardWindow::present(bool activate) {
    auto& wizard = s_.wizard;
    if (!wizard.brand()) {
        wizard.emitDecision(notConfiguredLine);
        return;
    }
    if (window_) {
        if (activate)
            orlen::AppActivation::activate(G_OBJECT(window_->gobj()));
        else
            window_->set_visible(true);
        return;
    }
    const auto style = s_.style ? s_.style() : QXWizardStyle::checklist;
    // Filled by position, so the order must match the fields of the view's Services; *this is the
    // QXWindowFit the view calls to be resized.
    QXPermissionWizardView::Services vs{s_.companion, s_.ticker, s_.settingsLoop, *this, s_.checklistFit, s_.screen};
    vs.steps = wizard.checklistSteps();
    vs.writeRecord = [this] { s_.record.write(s_.wizard.permissions(), s_.wizard.skippedIDs()); };
    vs.skipOutstanding = [this](const std::map<std::string, bool>& granted) { s_.wizard.skipOutstanding(granted); };
    vs.markSkipped = [this](const std::string& id) { s_.wizard.markSkipped(id); };
    vs.openPane = s_.openPane;
    vs.flight = s_.flight;
    vs.notifications = s_.notifications;
    // Fractions are cut off: a row at x 28.6 with width 523.9 is pictured from 28 with width 523.
    vs.picture = [this](const QXRect& r) {
        return snapshot(Gdk::Rectangle(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                                       static_cast<int>(r.height)));
    };
    // Brand, product and permissions are copied now, so a later configuration shows only in the
    // next window. The record callback above reads the wizard afresh each time.
    QXPermissionWizardView::Inputs in{*wizard.brand()};
    in.dark = s_.isDark ? s_.isDark() : s_.dark;
    in.product = wizard.product();
    in.permissions = wizard.permissions();
    in.style = style;
    in.onClose = [this] { close(); };

    window_ = std::make_unique<Gtk::Window>();
    ++made_;
    window_->set_title(wizard.product().name + " Permissions");
    window_->set_resizable(false);
    // The faces loaded ahead of this window, when configure() started that.
    if (auto map = faces_.take()) window_->set_font_map(map);
    window_->set_hide_on_close(false);
    overlay_ = Gtk::make_managed<Gtk::Overlay>();
    // It only stacks the card over the screens.
    g_object_set(overlay_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    view_ = Gtk::make_managed<QXPermissionWizardView>(std::move(vs), std::move(in));
    overlay_->set_child(*view_);
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->set_child(*overlay_);
    window_->set_child(*handle);
    const auto wanted = size(style == QXWizardStyle::checklist);
    window_->set_default_size(wanted.width, wanted.height);
    // The trailing false connects this ahead of the toolkit's own handler, and returning false
    // lets that handler go on with the close.
    closeObserver_ = window_->signal_close_request().connect(
        [this] {
            // The close runs once the toolkit has finished with the request.
            orlen::MainQueue::post([this, alive = alive_] {
                if (*alive) windowDidClose();
            });
            return false;
        },
        false);
    // Placed after sizing but before it is shown, so the placer works on a window that is not yet
    // on screen.
    if (s_.place) s_.place(*window_);
    if (activate)
        orlen::AppActivation::activate(G_OBJECT(window_->gobj()));
    else
        window_->set_visible(true);
}

// Uses the same fallback style as present(), which later takes the loaded faces. With a window
// already made, no configuration or another style there is nothing to load.
void QXPermissionWizardWindow::warmFaces() {
    if (window_ || !s_.wizard.brand()) return;
    if ((s_.style ? s_.style() : QXWizardStyle::checklist) != QXWizardStyle::checklist) return;
    faces_.start();
}

// Watches every top-level that exists now, and the first to become active ends the wait for all of
// them. A filled list means a wait is on; with no top-levels the list stays empty and no wait
// begins.
void QXPermissionWizardWindow::presentWhenBroughtForward() {
    if (!broughtForwardToken_.empty()) return;
    for (auto* w : Gtk::Window::list_toplevels())
        broughtForwardToken_.push_back(w->property_is_active().signal_changed().connect([this, w] {
            if (!w->property_is_active().get_value()) return;
            // Ends the wait before anything it runs can start another.
            for (auto& c : broughtForwardToken_) c.disconnect();
            broughtForwardToken_.clear();
            // Posted so that the window is made after the signal's emission has finished.
            orlen::MainQueue::post([this, alive = alive_] {
                if (!*alive) return;
                if (s_.broughtForward)
                    s_.broughtForward();
                else
                    present(true);
            });
        }));
}

// Measures again on each call, since the window may have moved to another monitor.
void QXPermissionWizardWindow::fitWindow(bool checklist) {
    if (!window_) return;
    const auto wanted = size(checklist);
    window_->set_default_size(wanted.width, wanted.height);
}

// Hiding a window sends no close request, so the observer does not run and windowDidClose() is
// called directly.
void QXPermissionWizardWindow::close() {
    if (window_) window_->set_visible(false);
    windowDidClose();
}

// Can be called twice for one closing: the second call finds no window and writes no second
// record, though the card is hidden each time.
void QXPermissionWizardWindow::windowDidClose() {
    s_.companion.hide();
    if (!window_) return;
    s_.record.write(s_.wizard.permissions(), s_.wizard.skippedIDs());
    closeObserver_.disconnect();
    // window_ is emptied and the borrowed pointers are cleared before destroy(), so anything that
    // destruction sets off already finds no window here.
    auto gone = std::move(window_);
    view_ = nullptr;
    overlay_ = nullptr;
    gone->destroy();
}

// Only the corner is translated, with fractions cut off; width and height pass through as given.
std::optional<Gdk::Rectangle> QXPermissionWizardWindow::screenRect(const Gdk::Rectangle& viewRect) const {
    if (!window_ || !view_) return std::nullopt;
    double x = 0, y = 0;
    if (!view_->translate_coordinates(*window_, viewRect.get_x(), viewRect.get_y(), x, y)) return std::nullopt;
    return Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), viewRect.get_width(), viewRect.get_height());
}

Glib::RefPtr<Gdk::Paintable> QXPermissionWizardWindow::snapshot(const Gdk::Rectangle& viewRect) const {
    if (!window_ || !view_) return {};
    Gdk::Rectangle bounds(0, 0, view_->get_width(), view_->get_height()), clipped;
    bool any = false;
    clipped = viewRect;
    // Keeps the part inside the view: in a 580 by 600 view, a 100 by 40 rectangle at (560, 590)
    // becomes 20 by 10. No overlap gives no picture.
    clipped.intersect(bounds, any);
    if (!any || clipped.get_width() <= 0 || clipped.get_height() <= 0) return {};
    auto paintable = Gtk::WidgetPaintable::create(*view_);
    GtkSnapshot* snap = gtk_snapshot_new();
    const graphene_rect_t clip = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(clipped.get_width()),
                                                    static_cast<float>(clipped.get_height()));
    // The clip is pushed before the shift, so it is in the picture's coordinates. For a row at
    // (28, 140) the view then moves by (-28, -140), which brings the row's corner to the picture's
    // origin.
    gtk_snapshot_push_clip(snap, &clip);
    const graphene_point_t shift = GRAPHENE_POINT_INIT(static_cast<float>(-clipped.get_x()),
                                                       static_cast<float>(-clipped.get_y()));
    gtk_snapshot_translate(snap, &shift);
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snap), view_->get_width(),
                           view_->get_height());
    gtk_snapshot_pop(snap);
    // A view not drawn yet leaves the snapshot empty, and the toolkit makes no
    // paintable of no node: no picture then.
    GskRenderNode* node = gtk_snapshot_free_to_node(snap);
    if (!node) return {};
    // The first snapshot was used up to get the node, so a second one carries it into the
    // paintable. Appending takes its own reference, and ours is released right after.
    GtkSnapshot* drawn = gtk_snapshot_new();
    gtk_snapshot_append_node(drawn, node);
    gsk_render_node_unref(node);
    const graphene_size_t size = GRAPHENE_SIZE_INIT(static_cast<float>(clipped.get_width()),
                                                    static_cast<float>(clipped.get_height()));
    return Glib::wrap(gtk_snapshot_free_to_paintable(drawn, &size));
}

}  // namespace qx
