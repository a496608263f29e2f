/*
 * Builds the grant card, mounts it in the host's slot and takes it down again. present makes the
 * model, the look and the panel in that order; tick, run at once and then by a timer, mirrors the
 * route into the model, asks the probe and mounts the card through show. A grant found either way
 * goes to confirmGranted, which marks the model and after a delay calls hide. Work that runs later
 * guards itself: alive_ covers the helper's end, arrivalGeneration_ a newer hand-off, and a weak
 * reference to the model a card closed or replaced meanwhile.
 */
#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gdkmm/frameclock.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/native.h>
#include <glibmm/keyfile.h>
#include <gtkmm/overlay.h>

#include "Platform/AppActivation.hpp"
#include "OrlenApp/Motion/Motion.hpp"
#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "OrlenApp/Permissions/QXDragHelperCard.hpp"
#include "OrlenApp/Permissions/QXDragHelperGlass.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"
#include "Platform/X11WindowList.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Permissions/PermissionsSettings.hpp"

namespace qx {

QXDragHelperPanel::QXDragHelperPanel(QXDragLook& look, int width, int height, std::function<void()> onEscape)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), look_(look) {
    add_css_class("qx-grant-card");
    set_size_request(width, height);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::END);
    set_margin_bottom(12);
    set_focusable(true);
    append(look);
    // A press inside the card gives it the keys (never the showing itself),
    // so Escape can close it.
    auto click = Gtk::GestureClick::create();
    // Button 0 stands for any mouse button, and the capture phase lets this gesture see the press
    // before the card's own buttons do.
    click->set_button(0);
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([this](int, double, double) { grab_focus(); });
    add_controller(click);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [onEscape = std::move(onEscape)](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            // Posted, not called: the callback hides the card, which destroys this panel together
            // with the controller whose handler is still running.
            orlen::MainQueue::post(onEscape);
            return true;
        },
        false);
    add_controller(keys);
}

QXPermissionDragHelper::QXPermissionDragHelper(Setup setup) : s_(std::move(setup)) {}

QXPermissionDragHelper::~QXPermissionDragHelper() {
    *alive_ = false;
    // Runs after alive_ is cleared, so a closure still queued finds the flag false, and before the
    // members go, so the panel leaves its overlay while look and model still exist.
    hide();
}

// A pane outside the pointer and remote families has no route; its card then shows an empty
// command and depends on the probe or an outside confirmGranted call.
GrantRoute* QXPermissionDragHelper::routeFor(Pane pane) const {
    switch (QXDragPanes::family(pane)) {
    case QXDragPanes::Family::pointer: return s_.pointerRoute;
    case QXDragPanes::Family::remote: return s_.remoteRoute;
    default: return nullptr;
    }
}

bool QXPermissionDragHelper::present(const std::string& settingsURL, Presentation p) {
    auto pane = QXDragPanes::fromSettingsURL(settingsURL);
    if (!pane) return false;
    p.pane = *pane;
    present(std::move(p));
    return true;
}

void QXPermissionDragHelper::present(Presentation p) {
    if (p.openSettings) openPane(p.pane, nullptr);
    // A standing card is kept when it is already in add mode or already in the requested mode.
    // With add standing, a request for notInList changes nothing; with notInList standing, a
    // request for add falls through and rebuilds the card. When the card is kept, the new probe,
    // callbacks and arrival are dropped with p, though openSettings has already been acted on.
    if (panel_ && pane_ == p.pane && model_ && (model_->mode() == Mode::add || model_->mode() == p.mode)) return;
    hide();

    const std::string name = p.appName.value_or(s_.appName);
    // The caller's skin wins; otherwise the bundle id decides, together with the stored skinned
    // bundle or its default.
    const Skin skin = p.skin.value_or(Skin::forBundle(
        s_.bundleID, PermissionsSettings::dragPanelSkinnedBundle.stored(s_.standard).value_or(Skin::corvelDesktop)));
    style_ = QXDragStyles::resolvedStyle(p.style, PermissionsSettings::dragPanelStyle.stored(s_.standard));
    GrantRoute* route = routeFor(p.pane);

    QXDragHelperModel::Fields fields;
    fields.appName = name;
    fields.paneTitle = std::string(QXDragPanes::title(p.pane));
    fields.mode = p.mode;
    fields.command = route ? route->manualCommand(GrantRoute::Verb::install) : std::string();
    fields.icon = s_.icon;
    fields.accent = p.accent;
    fields.skin = skin;
    model_ = std::make_shared<QXDragHelperModel>(std::move(fields));

    // Run from the card's own button or menu, which hiding takes away: one
    // turn later.
    auto onBack = [this, alive = alive_, back = p.onBack] {
        // The queued closure holds its own copy of back, because hide destroys the look and the
        // onBack handed to it. The card is down before back runs, so back may present another one.
        orlen::MainQueue::post([this, alive, back] {
            if (!*alive) return;
            hide();
            if (back)
                back();
            else
                returnToApp();
        });
    };
    int width = QXDragHelperGlass::width, height = QXDragHelperGlass::height;
    if (style_ == Style::card) {
        look_ = std::make_unique<QXDragHelperCard>(*model_, onBack);
        width = QXDragHelperCard::width;
        height = QXDragHelperCard::height;
    } else {
        look_ = std::make_unique<QXDragHelperGlass>(*model_, onBack);
    }
    panel_ = std::make_unique<QXDragHelperPanel>(*look_, width, height, [this, alive = alive_] {
        if (*alive) hide();
    });
    const std::string label = "Allow " + model_->paneTitle() + " for " + name;
    panel_->set_name("qx-grant-card");
    setAccessibleLabel(*panel_, label);
    title_ = label;
    if (skin.alwaysDark) QXEnvironment::setColorScheme(*panel_, ColorScheme::dark);

    pane_ = p.pane;
    probe_ = std::move(p.probe);
    onGranted_ = std::move(p.onGranted);
    pendingArrival_ = std::move(p.arrival);
    ticks_ = 0;
    confirming_ = false;
    if (route) {
        if (route->running()) mirror(*route);
        // Bound twice over: track_object ends the connection with this helper, and hide
        // disconnects it with the card. The route is held as a plain pointer and must outlive
        // both.
        routeChanged_ = route->changed.connect(sigc::track_object([this, route] { mirror(*route); }, *this));
    }

    // The first turn runs now, so the card is mounted without waiting for the timer's first
    // interval.
    tick();
    timer_ = orlen::MainQueue::everyCommon(loopInterval, [this, alive = alive_] {
        if (!*alive) return false;
        tick();
        return true;
    });
}

// Copies the route's state and sentence into the model, writing a value only when it differs,
// since the loop calls this on turn after turn with mostly the same values.
void QXPermissionDragHelper::mirror(GrantRoute& route) {
    if (!model_) return;
    const auto state = route.state.get();
    if (model_->routeState.get() != state) model_->routeState = state;
    if (model_->routeSentence.get() != route.sentence()) model_->routeSentence = route.sentence();
    // No prompt can open: the card turns to the command. A dismissed prompt
    // keeps the password text (the person may try again).
    if ((state == GrantRoute::State::noAgent || state == GrantRoute::State::unsafeInstall) &&
        model_->mode() == Mode::add)
        model_->setMode(Mode::notInList);
    // Reached again on later turns while the route stays granted; confirming_ makes those calls
    // return early.
    if (state == GrantRoute::State::granted) confirmGranted(pane_);
}

// One turn of the loop. There is no settings window to follow here: the
// card stands in the wizard's window for as long as the helper run lasts
// (it never ends for a missing settings application), follows the run's
// state and asks the probe every third turn.
void QXPermissionDragHelper::tick() {
    if (!panel_) return;
    ++ticks_;
    // Turns come 0.2 s apart and the first runs inside present, so the probe is first asked on
    // turn 3, about 0.4 s after the card is made, then about every 0.6 s. Once a confirmation is
    // under way it is not asked again.
    if (!confirming_ && probe_ && ticks_ % 3 == 0 && probe_()) {
        confirmGranted(std::nullopt);
        return;
    }
    if (GrantRoute* route = pane_ ? routeFor(*pane_) : nullptr) mirror(*route);
    if (!panel_) return;
    if (s_.windowList) noteYield();
    // This is also the retry: while the host has no slot, show returns without mounting and the
    // next turn tries again. A card that has lost its parent is put back the same way.
    if (!onScreen()) show();
}

// The polkit agent's dialog is a window of its own and never covers the
// card, so the card does not step aside: the loop only reports what it
// would yield to, once per reason, and "yield over" 1.5 s after the last.
void QXPermissionDragHelper::noteYield() {
    const gint64 now = g_get_monotonic_time();
    const auto reason = yieldReason(s_.windowList(), settingsPID(), orlen::Process::id(), secureInputPID());
    if (reason) {
        yieldedAt_ = now;
        if (reason != lastYieldReason_) {
            lastYieldReason_ = reason;
            orlen::Log::line("[qx.permission-drag] yield: " + *reason);
        }
        return;
    }
    // The time is renewed on each turn that finds a reason, so short gaps are bridged. A reason
    // last seen at 10.0 s ends at the first turn from 11.5 s on; if the same reason returns at
    // 11.0 s, nothing is logged and the wait starts over.
    if (!yieldedAt_ || now - *yieldedAt_ < 1'500'000) return;
    yieldedAt_.reset();
    lastYieldReason_.reset();
    orlen::Log::line("[qx.permission-drag] yield over");
}

void QXPermissionDragHelper::openPane(Pane pane, std::function<void()> then) {
    lastOpenedPane_ = pane;
    if (s_.openPane) s_.openPane(pane);
    if (then) then();
}

void QXPermissionDragHelper::returnToApp() {
    for (const auto& get : {s_.wizardWindow, s_.mainWindow}) {
        if (!get) continue;
        if (Gtk::Window* w = get()) {
            orlen::AppActivation::activate(G_OBJECT(w->gobj()));
            return;
        }
    }
}

std::string QXPermissionDragHelper::bundleDisplayName() const {
    if (!s_.appName.empty()) return s_.appName;
    const char* program = g_get_prgname();
    return program ? displayName(program) : std::string();
}

std::string QXPermissionDragHelper::displayName(const std::filesystem::path& item) {
    std::filesystem::path p = item;
    // A path with a trailing slash has an empty last component: "/opt/Foo.app/" becomes
    // "/opt/Foo.app" here and then yields "Foo".
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();
    if (p.extension() == ".desktop") {
        // Only a regular file is read: a FIFO or device would block or never end.
        if (auto text = orlen::FileSystem::readRegular(p, 1 << 20)) {
            auto entry = Glib::KeyFile::create();
            try {
                if (entry->load_from_data(*text, Glib::KeyFile::Flags::NONE)) {
                    const std::string name = entry->get_locale_string("Desktop Entry", "Name");
                    if (!name.empty()) return name;
                }
            } catch (const Glib::Error&) {
            }
        }
    }
    if (p.extension() == ".app") return p.stem().string();
    return p.filename().string();
}

std::vector<QXWindowInfo> QXPermissionDragHelper::onScreenWindows() {
    GdkDisplay* display = gdk_display_get_default();
    // Tested by type name, so no X11 header of GDK is needed. On Wayland the name differs and the
    // list is empty.
    if (!display || std::string(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display") return {};
    orlen::X11WindowList list(gdk_display_get_name(display));
    std::vector<QXWindowInfo> out;
    for (const auto& w : list.windows()) {
        if (!w.pid || !w.hasFrame) continue;
        out.push_back({*w.pid, w.instance.empty() ? w.className : w.instance, w.above ? 3 : 0,
                       {w.x, w.y, w.width, w.height}});
    }
    return out;
}

// Means that the panel has a parent, not that it is drawn: it may still be unmapped or at opacity
// 0.
bool QXPermissionDragHelper::onScreen() const { return panel_ && panel_->get_parent() != nullptr; }

void QXPermissionDragHelper::show() {
    auto* slot = s_.host.cardSlot();
    if (!slot || !panel_) return;
    if (auto* parent = panel_->get_parent()) {
        if (auto* overlay = dynamic_cast<Gtk::Overlay*>(parent)) overlay->remove_overlay(*panel_);
    }
    if (pendingArrival_) {
        // Moved out of pendingArrival_ so the hand-off happens once per card; if the card is
        // mounted again later, it takes the plain branch and appears at full opacity.
        landingArrival_ = std::move(pendingArrival_);
        pendingArrival_ = nullptr;
        // The number grows with each hand-off and is not reset by hide, so callbacks left from an
        // earlier card hold a smaller one and drop out.
        const int g = ++arrivalGeneration_;
        // Transparent instead of hidden: a hidden widget gets no allocation, and the landing needs
        // the card's real frame.
        panel_->set_opacity(0);
        slot->add_overlay(*panel_);
        // The card's frame is known once it is mapped and allocated: the
        // first frame after that delivers the hand-off, once it is laid out
        // and drawn (the card's picture is drawn then; at the frame's start a
        // child of the card may still wait for its place).
        landingPaint_.disconnect();
        landingTick_ = panel_->add_tick_callback([this, g](const Glib::RefPtr<Gdk::FrameClock>& clock) {
            if (g != arrivalGeneration_ || !panel_ || !landingArrival_) {
                // GTK drops a tick callback that returns false, so the id is cleared here;
                // otherwise hide would try to remove an id that no longer exists.
                landingTick_ = 0;
                return false;
            }
            if (!panel_->get_mapped() || panel_->get_width() <= 0 || panel_->get_height() <= 0) return true;
            landingTick_ = 0;
            // After the window's own drawing of this frame.
            landingPaint_ = clock->signal_paint().connect(
                [this, g] {
                    landingPaint_.disconnect();
                    landArrival(g);
                },
                true);
            return false;
        });
        fallback_ = orlen::MainQueue::afterCommon(fallbackSeconds, [this, g, alive = alive_] {
            // If the flight has already revealed the card, its opacity is 1 and nothing happens;
            // if a fade is still running, fadeIn returns at once.
            if (*alive && g == arrivalGeneration_ && panel_ && panel_->get_opacity() < 1) fadeIn();
        });
    } else {
        panel_->set_opacity(1);
        slot->add_overlay(*panel_);
    }
}

void QXPermissionDragHelper::landArrival(int g) {
    if (g != arrivalGeneration_ || !panel_ || !landingArrival_) return;
    // Taken out of the member before the call, so a second landing finds nothing to run and the
    // callback may itself hide or replace the card.
    auto landing = std::move(landingArrival_);
    landingArrival_ = nullptr;
    // Stays the default rectangle when the panel has no root widget or its bounds cannot be
    // computed. Otherwise it is measured in the root's coordinates, not the screen's.
    QXRect frame;
    if (auto* root = dynamic_cast<Gtk::Widget*>(panel_->get_root())) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(GTK_WIDGET(panel_->gobj()), GTK_WIDGET(root->gobj()), &bounds))
            frame = {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    }
    landing(frame, picture(*panel_));
}

void QXPermissionDragHelper::revealAfterArrival() {
    if (panel_ && panel_->get_opacity() < 1) fadeIn();
}

// Raises the opacity from where it stands to 1, one fade at a time. Time counts from the first
// frame the callback sees, in microseconds, with 0 in start meaning not begun. Starting at 0.5, a
// curve progress of 0.5 gives 0.5 + 0.5 × 0.5 = 0.75.
void QXPermissionDragHelper::fadeIn() {
    if (!panel_ || fadeTick_) return;
    const double from = panel_->get_opacity();
    const auto curve = orlen::MotionCurve::easeOut(revealSeconds);
    auto start = std::make_shared<gint64>(0);
    fadeTick_ = panel_->add_tick_callback([this, from, curve, start](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (!*start) *start = now;
        const double t = double(now - *start) / 1e6;
        const double p = curve.progress(t);
        panel_->set_opacity(from + (1 - from) * p);
        if (p >= 1) {
            fadeTick_ = 0;
            return false;
        }
        return true;
    });
}

void QXPermissionDragHelper::confirmGranted(std::optional<Pane> ifFor) {
    if (!model_ || !panel_ || confirming_) return;
    // With a pane given, a grant that belongs to another pane's card is ignored; with none,
    // whichever card stands is confirmed.
    if (ifFor && (!pane_ || *pane_ != *ifFor)) return;
    confirming_ = true;
    std::weak_ptr<QXDragHelperModel> remembered = model_;
    auto then = onGranted_;
    // The looks turn to their granted state through their "granted" class,
    // whose colours ease out over 0.25 s.
    model_->granted = true;
    look_->refresh();
    confirm_ = orlen::MainQueue::afterCommon(confirmSeconds, [this, remembered, then, alive = alive_] {
        if (!*alive) return;
        auto same = remembered.lock();
        // hide does not cancel this timer. If the card was closed or replaced during the 1.6 s,
        // its model is gone or is not the current one, so neither hide nor the callback touches
        // the newer card.
        if (!same || same != model_) return;
        // Comes before the callback, which may present the next card and would otherwise see it
        // taken down. The callback is a copy because hide clears onGranted_.
        hide();
        if (then) then();
    });
}

// Safe to repeat with no card standing. The tick callbacks are removed while the panel still
// exists. Then the order follows the references: the panel holds the look, and the look was built
// on the model, so they are released panel first, model last.
void QXPermissionDragHelper::hide() {
    timer_.cancel();
    fallback_.cancel();
    routeChanged_.disconnect();
    landingPaint_.disconnect();
    if (panel_) {
        if (landingTick_) panel_->remove_tick_callback(landingTick_);
        if (fadeTick_) panel_->remove_tick_callback(fadeTick_);
        landingTick_ = fadeTick_ = 0;
        if (auto* overlay = dynamic_cast<Gtk::Overlay*>(panel_->get_parent())) overlay->remove_overlay(*panel_);
        else if (panel_->get_parent()) panel_->unparent();
    }
    panel_.reset();
    look_.reset();
    model_.reset();
    pane_.reset();
    title_.clear();
    probe_ = nullptr;
    onGranted_ = nullptr;
    confirming_ = false;
    pendingArrival_ = nullptr;
    landingArrival_ = nullptr;
}

void QXPermissionDragHelper::hide(Pane ifFor) {
    if (pane_ && *pane_ == ifFor) hide();
}

Glib::RefPtr<Gdk::Texture> QXPermissionDragHelper::picture(QXDragHelperPanel& panel) {
    // The look, not the panel: the panel may stand at opacity 0 while a
    // flight lands, and a transparent widget draws nothing.
    Gtk::Widget& content = panel.look();
    const int w = content.get_width(), h = content.get_height();
    auto* native = panel.get_native();
    // An empty result is normal for a card not yet laid out or not in a window, so callers must
    // accept a missing picture.
    if (w <= 0 || h <= 0 || !native) return {};
    GskRenderer* renderer = gtk_native_get_renderer(native->gobj());
    if (!renderer) return {};
    // Drawn afresh: the look has no drawing of its own yet while its card
    // stands clear, and the children draw at their own opacity.
    GtkWidget* widget = GTK_WIDGET(content.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    GTK_WIDGET_GET_CLASS(widget)->snapshot(widget, snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return {};
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    if (!texture) return {};
    // wrap takes over the reference that the render call returned, so the texture is not
    // unreferenced here, unlike the node.
    return Glib::wrap(texture);
}

std::optional<std::pair<Glib::RefPtr<Gdk::Texture>, QXRect>> QXPermissionDragHelper::departure() {
    if (!panel_ || !onScreen() || !panel_->get_mapped() || panel_->get_opacity() <= 0) return std::nullopt;
    QXRect frame;
    if (auto* root = dynamic_cast<Gtk::Widget*>(panel_->get_root())) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(GTK_WIDGET(panel_->gobj()), GTK_WIDGET(root->gobj()), &bounds))
            frame = {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
    }
    // The pair is returned even when the picture could not be made; its texture is then empty.
    return std::make_pair(picture(*panel_), frame);
}

// Puts the card across the window's bottom edge, centred on the part beside the sidebar; y grows
// upward and marks the card's lower edge. For a window at (400, 300) sized 900 × 700, sidebar 222,
// height 120 and a roomy screen: c is 678, the limit 646 is clamped to 600, x is 400 + 222 + 339 −
// 300 = 661 and y is 300 + 18 − 120 = 198, so the card's top overlaps the window by 18.
QXRect QXPermissionDragHelper::place(double h, const QXRect& s, const QXRect& visible, std::optional<double> width,
                                     double sidebar) {
    const QXRect v{visible.x + 8, visible.y + 8, visible.width - 16, visible.height - 16};
    const double c = s.width - sidebar;
    const double limit = width ? *width : std::clamp(c - 32, 460.0, 600.0);
    const double w = std::min({s.width - 24, limit, v.width});
    double x = s.x + sidebar + c / 2 - w / 2;
    // The two limits cannot conflict, as w is at most the visible width less its margins.
    x = std::max(x, v.minX());
    x = std::min(x, v.maxX() - w);
    double y = s.y + 18 - h;
    if (y < v.minY()) {
        // With no room below, the card moves inside the window, 14 above its bottom edge: for a
        // window at y 50 and height 120, 50 + 18 − 120 = −52 is under the margin, so y becomes 64.
        y = std::max(s.y + 14, v.minY());
        y = std::min(y, v.maxY() - h);
    }
    return {x, y, w, h};
}

bool QXPermissionDragHelper::sameFrame(const QXRect& a, const QXRect& b) {
    // Differences under 0.75 in position and size count as equal: 100 and 100.7 match, 100 and
    // 100.75 do not.
    return std::abs(a.x - b.x) < 0.75 && std::abs(a.y - b.y) < 0.75 && std::abs(a.width - b.width) < 0.75 &&
           std::abs(a.height - b.height) < 0.75;
}

}  // namespace qx
