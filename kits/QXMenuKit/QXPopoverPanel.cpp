#include "QXMenuKit/QXPopoverPanel.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPanelSurface.hpp"
#include "QXMenuKit/QXScreen.hpp"
#include "QXMenuKit/QXWeakRef.hpp"

namespace qx {

namespace {

constexpr double kFadeSeconds = 0.12;
// The panel showing in a kept popover, as data on the popover: the popover
// outlives its panels, and the widget it hangs from may go while one shows.
constexpr const char* kShowingPanel = "qx-popover-panel";

QXPopoverPanel* showingIn(Gtk::Popover& popover) {
    return static_cast<QXPopoverPanel*>(g_object_get_data(G_OBJECT(popover.gobj()), kShowingPanel));
}

void setShowing(Gtk::Popover& popover, QXPopoverPanel* panel) {
    g_object_set_data(G_OBJECT(popover.gobj()), kShowingPanel, panel);
}

}  // namespace

// ----- frame

QXPopupFrame::QXPopupFrame(Gtk::Widget& content) : Glib::ObjectBase("QXPopupFrame"), content_(content) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    content_.set_parent(*this);
}

QXPopupFrame::~QXPopupFrame() = default;

void QXPopupFrame::release() {
    if (!released_) content_.unparent();
    released_ = true;
}

void QXPopupFrame::setSize(double width, double height) {
    width_ = width;
    height_ = height;
    queue_resize();
}

void QXPopupFrame::setInset(double inset) {
    inset_ = inset;
    queue_resize();
}

Gtk::SizeRequestMode QXPopupFrame::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void QXPopupFrame::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    const double fixed = orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_;
    if (fixed >= 0) {
        minimum = natural = static_cast<int>(std::lround(fixed));
        return;
    }
    int cmin = 0, cnat = 0, b1 = 0, b2 = 0;
    content_.measure(orientation, forSize, cmin, cnat, b1, b2);
    const int pad = static_cast<int>(std::lround(2 * inset_));
    minimum = cmin + pad;
    natural = cnat + pad;
}

void QXPopupFrame::size_allocate_vfunc(int width, int height, int) {
    const int in = static_cast<int>(std::lround(inset_));
    Gtk::Allocation a(in, in, std::max(0, width - 2 * in), std::max(0, height - 2 * in));
    // Content that needs more than it is given is clipped by the panel; the
    // kit's own lists scroll instead.
    int cmin = 0, cnat = 0, b1 = 0, b2 = 0;
    content_.measure(Gtk::Orientation::VERTICAL, a.get_width(), cmin, cnat, b1, b2);
    if (cmin > a.get_height()) a.set_height(cmin);
    content_.size_allocate(a, -1);
}

// ----- panel

QXPopoverPanel::QXPopoverPanel(QXPopupRequest request) : request_(std::move(request)) {
    g_weak_ref_init(&window_, nullptr);
    g_weak_ref_init(&focusBefore_, nullptr);
    g_weak_ref_init(&anchor_, nullptr);

    Gtk::Window* window = nullptr;
    if (request_.anchor) {
        window = dynamic_cast<Gtk::Window*>(request_.anchor->get_root());
        host_ = request_.anchor;
        anchorInHost_ = {0, 0, static_cast<double>(host_->get_width()), static_cast<double>(host_->get_height())};
        g_weak_ref_set(&anchor_, G_OBJECT(request_.anchor->gobj()));
    } else {
        window = request_.parent;
        host_ = window->get_child() ? window->get_child() : window;
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(request_.rect.x),
                                                  static_cast<float>(request_.rect.y));
        graphene_point_t out = in;
        if (!gtk_widget_compute_point(GTK_WIDGET(window->gobj()), host_->gobj(), &in, &out)) out = in;
        anchorInHost_ = {out.x, out.y, request_.rect.width, request_.rect.height};
    }
    g_weak_ref_set(&window_, G_OBJECT(window->gobj()));
    if (Gtk::Widget* focus = window->get_focus()) g_weak_ref_set(&focusBefore_, G_OBJECT(focus->gobj()));

    // The look, with increased contrast and reduced motion read now.
    QXEnvironment env = QXEnvironment::of(*host_);
    QXResolved r = QXResolved::resolve(request_.style, request_.scheme, env.appearance.increasedContrast);
    border_ = QXPanelSurface::borderWidth(r);

    Gtk::Widget* content = request_.content ? request_.content() : nullptr;
    if (!content) content = Gtk::make_managed<Gtk::Box>();
    frame_ = Gtk::make_managed<QXPopupFrame>(*content);
    QXEnvironment::setStyle(*frame_, request_.style);
    QXEnvironment::setColorScheme(*frame_, request_.scheme);
    QXEnvironment::setIncreasedContrast(*frame_, r.increasedContrast);
    frame_->setInset(QXPopupGeometry::padding - border_);

    popover_ = popoverOf(*host_);
    for (const auto& cls : popover_->get_css_classes())
        if (cls.raw().rfind("qx-", 0) == 0) popover_->remove_css_class(cls);
    popover_->add_css_class(QXPanelSurface::popoverClass(host_->get_display()->gobj(), r));
    popover_->set_offset(0, 0);
    popover_->set_opacity(1);
    popover_->set_child(*frame_);

    // Where it goes.
    anchorOnScreen_ = QXScreen::toScreen(*host_, anchorInHost_);
    if (anchorOnScreen_) visible_ = QXPopupGeometry::visibleFrame(QXScreen::workArea(*host_), QXScreen::windowBounds(*host_));
    const QXRect a = anchorOnScreen_.value_or(anchorInHost_);
    Fitting first = fitting(-1);
    placement_ = QXPopupGeometry::place(a, anchorOnScreen_ ? visible_ : std::nullopt, first.width, 0,
                                        request_.minWidth);
    Fitting tall = fitting(placement_.width);
    placement_ = QXPopupGeometry::place(a, anchorOnScreen_ ? visible_ : std::nullopt, first.width, tall.height,
                                        request_.minWidth);
    if (!anchorOnScreen_) placement_.x = anchorInHost_.x - QXPopupGeometry::margin;  // in host terms, for the offset
    applySize();

    connections_.push_back(popover_->signal_closed().connect(sigc::track_object([this] { selfClosed(); }, *this)));
    connections_.push_back(window->signal_close_request().connect(
        [report = request_.closedBySurface] {
            report(QXPopupClose::parentClosed);
            return false;
        },
        false));
    connections_.push_back(window->signal_hide().connect(
        [report = request_.closedBySurface] { report(QXPopupClose::parentClosed); }));

    if (!env.appearance.reduceMotion) fadeIn();
    setShowing(*popover_, this);
    popover_->popup();
    settle();
}

QXPopoverPanel::~QXPopoverPanel() {
    remove();
    g_weak_ref_clear(&window_);
    g_weak_ref_clear(&focusBefore_);
    g_weak_ref_clear(&anchor_);
}

QXPopoverPanel::Fitting QXPopoverPanel::fitting(double forWidth) const {
    Gtk::Widget& content = frame_->content();
    const double around = 2 * QXPopupGeometry::padding + 2 * QXPopupGeometry::margin;
    int min = 0, nat = 0, b1 = 0, b2 = 0;
    content.measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, b1, b2);
    Fitting f{nat + around, 0};
    const int contentWidth = forWidth > 0 ? static_cast<int>(forWidth - around) : nat;
    content.measure(Gtk::Orientation::VERTICAL, std::max(contentWidth, min), min, nat, b1, b2);
    f.height = nat + around;
    return f;
}

void QXPopoverPanel::applySize() {
    const double m = QXPopupGeometry::margin;
    const double surfaceW = placement_.width - 2 * m, surfaceH = placement_.height - 2 * m;
    // The style sheet's border lies round the frame, inside the surface.
    frame_->setSize(std::max(0.0, surfaceW - 2 * border_), std::max(0.0, surfaceH - 2 * border_));
    const bool below = placement_.side == QXPopupSide::below;
    popover_->set_position(below ? Gtk::PositionType::BOTTOM : Gtk::PositionType::TOP);
    Gdk::Rectangle pointing(static_cast<int>(std::floor(anchorInHost_.x)), static_cast<int>(std::floor(anchorInHost_.y)),
                            std::max(1, static_cast<int>(std::lround(anchorInHost_.width))),
                            std::max(1, static_cast<int>(std::lround(anchorInHost_.height))));
    popover_->set_pointing_to(pointing);
    // The toolkit centres the surface on the rectangle; the offset lines its
    // left edge up with the placement.
    const QXRect anchorScreen = anchorOnScreen_.value_or(anchorInHost_);
    const double centredLeft = anchorScreen.midX() - surfaceW / 2;
    const int dx = static_cast<int>(std::lround(placement_.x + m - centredLeft));
    const int dy = static_cast<int>(below ? QXPopupGeometry::gap : -QXPopupGeometry::gap);
    popover_->set_offset(dx, dy);
}

void QXPopoverPanel::settle() {
    // Where the toolkit puts a popover's contents depends on how it reads the
    // style sheet's shadows; where the window's place is known, the first
    // frame is measured and the offset mended so the surface sits exactly
    // where the placement says. A larger difference is the toolkit keeping
    // the surface on the monitor, which stays.
    if (!anchorOnScreen_) return;
    settle_ = frame_->add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (!frame_->get_mapped() || frame_->get_width() <= 0) return true;
        settle_ = 0;
        auto at = QXScreen::toScreen(*frame_, {0, 0, 1, 1});
        if (!at) return false;
        const QXRect want = placement_.surface();
        const int ex = static_cast<int>(std::lround(want.x + border_ - at->x));
        const int ey = static_cast<int>(std::lround(want.y + border_ - at->y));
        if ((ex || ey) && std::abs(ex) <= 32 && std::abs(ey) <= 32) {
            int dx = 0, dy = 0;
            popover_->get_offset(dx, dy);
            popover_->set_offset(dx + ex, dy + ey);
        }
        return false;
    });
}

void QXPopoverPanel::fadeIn() {
    popover_->set_opacity(0);
    const gint64 start = g_get_monotonic_time();
    fade_ = popover_->add_tick_callback([this, start](const Glib::RefPtr<Gdk::FrameClock>&) {
        double t = static_cast<double>(g_get_monotonic_time() - start) / 1e6 / kFadeSeconds;
        popover_->set_opacity(std::min(1.0, t));
        if (t < 1) return true;
        fade_ = 0;
        return false;
    });
}

void QXPopoverPanel::selfClosed() {
    if (removed_) return;
    // Closed by the toolkit: a press outside it, or the window losing focus.
    Gtk::Widget* anchorWidget = nullptr;
    if (auto* a = weakGet<GtkWidget>(anchor_)) anchorWidget = Glib::wrap(a);
    bool onAnchor = false;
    if (anchorWidget) {
        onAnchor = QXScreen::pointerInside(*anchorWidget);
    } else if (host_) {
        // Presented by rectangle: the rectangle stands for the anchor.
        onAnchor = false;
        if (QXScreen::pointerInside(*host_)) {
            GtkNative* native = gtk_widget_get_native(host_->gobj());
            GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
            GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
            double px = 0, py = 0, sx = 0, sy = 0;
            if (seat && gdk_surface_get_device_position(surface, gdk_seat_get_pointer(seat), &px, &py, nullptr)) {
                gtk_native_get_surface_transform(native, &sx, &sy);
                graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(px - sx), static_cast<float>(py - sy));
                graphene_point_t out;
                if (gtk_widget_compute_point(GTK_WIDGET(native), host_->gobj(), &in, &out))
                    onAnchor = out.x >= anchorInHost_.minX() && out.x < anchorInHost_.maxX() &&
                               out.y >= anchorInHost_.minY() && out.y < anchorInHost_.maxY();
            }
        }
    }
    auto report = request_.closedBySurface;  // this panel may be gone after the call
    report(onAnchor ? QXPopupClose::ownField : QXPopupClose::outside);
}

void QXPopoverPanel::remove() {
    if (removed_) return;
    removed_ = true;
    for (auto& c : connections_) c.disconnect();
    connections_.clear();
    if (fade_) popover_->remove_tick_callback(fade_);
    if (settle_) frame_->remove_tick_callback(settle_);
    fade_ = settle_ = 0;
    if (showingIn(*popover_) == this) setShowing(*popover_, nullptr);
    popover_->popdown();
    // The content goes once the event that closed it is over, unless the
    // next popup on the same widget has taken its place by then.
    GWeakRef* was = g_new0(GWeakRef, 1);
    g_weak_ref_init(was, G_OBJECT(frame_->gobj()));
    GWeakRef* on = g_new0(GWeakRef, 1);
    g_weak_ref_init(on, G_OBJECT(popover_->gobj()));
    Glib::signal_idle().connect_once([was, on] {
        auto* frame = static_cast<GtkWidget*>(g_weak_ref_get(was));
        auto* popover = static_cast<GtkWidget*>(g_weak_ref_get(on));
        if (frame && popover && !gtk_widget_get_visible(popover) && gtk_popover_get_child(GTK_POPOVER(popover)) == frame)
            gtk_popover_set_child(GTK_POPOVER(popover), nullptr);
        if (frame) g_object_unref(frame);
        if (popover) g_object_unref(popover);
        g_weak_ref_clear(was);
        g_weak_ref_clear(on);
        g_free(was);
        g_free(on);
    });
}

Gtk::Popover* QXPopoverPanel::popoverOf(Gtk::Widget& host) {
    // One popover per widget that popups hang from, kept (hidden) between
    // popups: a new surface costs the renderer's set-up on every opening.
    static GQuark key = g_quark_from_static_string("qx-popover");
    if (auto* kept = static_cast<Gtk::Popover*>(g_object_get_qdata(G_OBJECT(host.gobj()), key))) return kept;
    auto* popover = new Gtk::Popover();
    // The surface only: the list or field inside it is what is read.
    g_object_set(popover->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    popover->set_has_arrow(false);
    popover->set_autohide(true);
    popover->set_cascade_popdown(false);
    popover->set_parent(host);
    g_object_set_qdata(G_OBJECT(host.gobj()), key, popover);
    // Let go of it while the widget is being taken down, before the toolkit
    // checks that it has no children left.
    g_object_weak_ref(
        G_OBJECT(host.gobj()),
        [](gpointer data, GObject*) {
            auto* p = static_cast<Gtk::Popover*>(data);
            // A popup showing in it closes as its window closing would.
            if (QXPopoverPanel* showing = showingIn(*p)) {
                auto report = showing->request_.closedBySurface;
                report(QXPopupClose::parentClosed);
            }
            p->unparent();
            delete p;
        },
        popover);
    return popover;
}

void QXPopoverPanel::returnFocus() {
    if (auto* focus = weakGet<GtkWidget>(focusBefore_); focus && gtk_widget_get_mapped(focus)) {
        gtk_widget_grab_focus(focus);
        return;
    }
    if (auto* anchor = weakGet<GtkWidget>(anchor_); anchor && gtk_widget_get_mapped(anchor))
        gtk_widget_grab_focus(anchor);
}

void QXPopoverPanel::refit() {
    if (removed_) return;
    Fitting f = fitting(placement_.width);
    f = fitting(std::max(placement_.width, f.width));
    auto next = QXPopupGeometry::refit(placement_, visible_, f.width, f.height);
    const double grownBy = next.height - placement_.height;
    placement_.width = next.width;
    placement_.height = next.height;
    placement_.x = next.x;
    applySize();
    if (placement_.side == QXPopupSide::above) {
        // Its top edge stays: the surface grows down towards the anchor.
        int dx = 0, dy = 0;
        popover_->get_offset(dx, dy);
        popover_->set_offset(dx, dy + static_cast<int>(std::lround(grownBy)));
    }
}

bool QXPopoverPanelMaker::canAnchor(Gtk::Widget* anchor) {
    return anchor && dynamic_cast<Gtk::Window*>(anchor->get_root()) && anchor->get_mapped();
}

std::unique_ptr<QXPopupPanel> QXPopoverPanelMaker::make(QXPopupRequest request) {
    if (request.anchor ? !canAnchor(request.anchor) : !request.parent || !request.parent->get_mapped()) return nullptr;
    return std::make_unique<QXPopoverPanel>(std::move(request));
}

}  // namespace qx
