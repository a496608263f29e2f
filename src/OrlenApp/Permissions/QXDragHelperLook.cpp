#include "OrlenApp/Permissions/QXDragHelperLook.hpp"

#include <cstdint>
#include <cstdio>
#include <cmath>

#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include "OrlenApp/Permissions/QXDragHelperContrast.hpp"
#include "QXMenuKit/QXSymbol.hpp"

namespace qx {

namespace {

QXColor grey(double v, double a = 1) { return {v, v, v, a}; }

}  // namespace

QXBadgeState badgeState(const QXDragHelperModel& model) {
    if (model.granted.get()) return QXBadgeState::granted;
    if (model.routeFailed()) return QXBadgeState::failed;
    if (model.routeState.get() == GrantRoute::State::checking) return QXBadgeState::checking;
    return QXBadgeState::password;
}

QXColor QXGlassMaterial::fill(bool darkScheme) const {
    return forceDark || darkScheme ? QXColor{0.16, 0.16, 0.18, 0.82} : QXColor{0.96, 0.96, 0.97, 0.80};
}

QXGlassColors QXGlassColors::of(const QXDragHelperModel& model, bool d) {
    QXGlassColors c;
    c.ink = d ? grey(0.96) : grey(0.09);
    c.inkMuted = d ? grey(0.74) : grey(0.30);
    c.edge = d ? grey(1, 0.18) : grey(0, 0.12);
    c.granted = d ? QXColor{0.19, 0.82, 0.35, 1} : QXColor{0.10, 0.47, 0.20, 1};
    c.failed = d ? QXColor{1.0, 0.35, 0.32, 1} : QXColor{0.78, 0.15, 0.12, 1};
    c.accent = QXDragHelperContrast::legibleNS(model.accent(d), d, 3);
    c.glyph = d ? grey(0.06) : grey(1);
    c.ring = d ? grey(0, 0.55) : grey(1, 0.95);
    c.ringWidth = d ? 2 : 1.5;
    c.material = QXGlassMaterial{model.skin().alwaysDark}.fill(d);
    return c;
}

QXCardColors QXCardColors::of(const QXDragHelperModel& model, bool d) {
    QXCardColors c;
    c.ground = QXDragHelperContrast::ground(d);
    c.hairline = d ? grey(1, 0.14) : grey(0, 0.10);
    c.primary = d ? grey(0.96) : grey(0.09);
    c.secondary = d ? grey(0.68) : grey(0.36);
    c.granted = d ? QXColor{0.19, 0.82, 0.35, 1} : QXColor{0.10, 0.47, 0.20, 1};
    c.failed = d ? QXColor{1.0, 0.35, 0.32, 1} : QXColor{0.78, 0.15, 0.12, 1};
    c.tileFill = d ? grey(1, 0.08) : grey(0, 0.045);
    c.tileHover = d ? grey(1, 0.12) : grey(0, 0.07);
    c.accent = QXDragHelperContrast::legibleNS(model.accent(d), d, 3);
    return c;
}

void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

std::string cssColor(QXColor c) {
    auto byte = [](double v) { return std::to_string(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255))); };
    char alpha[16];
    std::snprintf(alpha, sizeof alpha, "%.3f", std::clamp(c.a, 0.0, 1.0));
    return "rgba(" + byte(c.r) + "," + byte(c.g) + "," + byte(c.b) + "," + alpha + ")";
}

QXSymbolGlyph::QXSymbolGlyph(std::string name, double size, QXColor color)
    : name_(std::move(name)), size_(size), color_(color) {
    hideFromAccessibility(*this);
    set_can_target(false);
}

void QXSymbolGlyph::set(std::string name, QXColor color) {
    name_ = std::move(name);
    color_ = color;
    queue_draw();
}

void QXSymbolGlyph::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int&, int&) const {
    minimum = natural = static_cast<int>(std::ceil(size_));
}

void QXSymbolGlyph::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    QXSymbol::draw(*snapshot, name_, {0, 0, double(get_width()), double(get_height())}, size_, color_);
}

QXDragHelperBadge::QXDragHelperBadge(int diameter, double glyphSize) {
    add_css_class("qx-badge");
    set_size_request(diameter, diameter);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*this);
    set_can_target(false);
    glyph_ = Gtk::make_managed<QXSymbolGlyph>(std::string(passwordSymbol), glyphSize, QXColor{1, 1, 1, 1});
    set_child(*glyph_);
    arc_ = Gtk::make_managed<Gtk::Spinner>();
    arc_->set_size_request(static_cast<int>(diameter * 0.64), static_cast<int>(diameter * 0.64));
    arc_->set_halign(Gtk::Align::CENTER);
    arc_->set_valign(Gtk::Align::CENTER);
    arc_->set_visible(false);
    add_overlay(*arc_);
}

void QXDragHelperBadge::show(QXBadgeState state, QXColor glyph) {
    state_ = state;
    static constexpr const char* names[] = {"password", "checking", "granted", "failed"};
    for (const char* cls : names) remove_css_class(cls);
    add_css_class(names[static_cast<int>(state)]);
    showStatus(state, *glyph_, *arc_, glyph);
}

void showStatus(QXBadgeState state, QXSymbolGlyph& glyph, Gtk::Spinner& arc, QXColor color) {
    const bool checking = state == QXBadgeState::checking;
    arc.set_visible(checking);
    arc.set_spinning(checking);
    glyph.set_visible(!checking);
    glyph.set(state == QXBadgeState::granted  ? "checkmark"
              : state == QXBadgeState::failed ? "xmark"
                                              : std::string(QXDragHelperBadge::passwordSymbol),
              color);
}

Gtk::Widget* makeGrip(double width) {
    auto* grip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    grip->add_css_class("qx-grip");
    grip->set_valign(Gtk::Align::CENTER);
    hideFromAccessibility(*grip);
    for (int i = 0; i < 3; ++i) {
        auto* bar = Gtk::make_managed<Gtk::Box>();
        bar->add_css_class("qx-grip-bar");
        bar->set_size_request(static_cast<int>(width), 2);
        grip->append(*bar);
    }
    return grip;
}

QXLookStyle::QXLookStyle() : css_(Gtk::CssProvider::create()) {
    // Named after this object, whose provider is gone before another can take its address.
    char name[40];
    std::snprintf(name, sizeof name, "qx-look-%zx", reinterpret_cast<std::uintptr_t>(this));
    scope_ = name;
}

QXLookStyle::~QXLookStyle() {
    if (display_) Gtk::StyleContext::remove_provider_for_display(display_, css_);
}

void QXLookStyle::attach(const Glib::RefPtr<Gdk::Display>& display) {
    if (display_ == display || !display) return;
    if (display_) Gtk::StyleContext::remove_provider_for_display(display_, css_);
    display_ = display;
    Gtk::StyleContext::add_provider_for_display(display_, css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void QXLookStyle::load(const std::string& css) { css_->load_from_data(css); }

}  // namespace qx

#include <gtkmm/eventcontrollermotion.h>

#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace qx {

QXDragLook::QXDragLook(QXDragHelperModel& model, std::function<void()> onBack, bool backInMenu)
    : onBack_(std::move(onBack)), model_(model) {
    std::vector<QXCommandDragSource::MenuItem> leading;
    if (backInMenu) leading.push_back({"Back to " + model.appName(), [this] {
                                           if (onBack_) onBack_();
                                       }});
    source_ = Gtk::make_managed<QXCommandDragSource>(model.command(), model.icon(), std::move(leading));
    add_css_class(style_.scope());
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    add_controller(motion);
    modelChanged_ = model_.changed.connect([this] { refresh(); });
    signal_realize().connect([this] { style_.attach(get_display()); });
    signal_map().connect([this] {
        appearanceChanged_.disconnect();
        appearanceChanged_ = QXEnvironment::appearanceOf(*this).changed.connect([this] { refresh(); });
        refresh();
    });
    signal_unmap().connect([this] { appearanceChanged_.disconnect(); });
}

QXDragLook::~QXDragLook() {
    *alive_ = false;
    modelChanged_.disconnect();
    appearanceChanged_.disconnect();
}

bool QXDragLook::darkLike() const {
    return model_.skin().alwaysDark || QXEnvironment::of(*this).colorScheme() == ColorScheme::dark;
}

void QXDragLook::refresh() {
    style_.attach(get_display());
    update(darkLike());
    label_ = model_.accessibilityHeadline();
    setAccessibleLabel(*this, label_);
}

void QXDragLook::setHover(bool on) {
    if (hovering_ == on) return;
    hovering_ = on;
    if (on)
        add_css_class("hover");
    else
        remove_css_class("hover");
}

void QXDragLook::coverWithSource(Gtk::Widget& area) {
    set_child(area);
    add_overlay(*source_);
}

}  // namespace qx
