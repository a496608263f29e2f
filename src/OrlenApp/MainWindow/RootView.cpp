/*
 * Holds the main window's widget tree and keeps it in step with the channel state, the rail, the
 * window facts, the navigation style and the light or dark scheme. Every such change ends in
 * update, which computes a fresh RootLayout, rebuilds the content only when its structure differs,
 * and then adjusts the hover strip and the floating sidebar. The channels view is made once and
 * moved from tree to tree, while the surroundings are made again. Work put off to the main queue
 * carries a weak pointer to life_, so it does nothing once this view is gone.
 */
#include "MainWindow/RootView.hpp"

#include "Platform/AppActivation.hpp"

#include "Channels/ChannelObjects.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "MainWindow/ChannelPages.hpp"
#include "MainWindow/ChannelsView.hpp"
#include "MainWindow/MainWindowStyle.hpp"
#include "MainWindow/SlideFade.hpp"
#include "MainWindow/WindowFullscreenObserver.hpp"
#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "Rail/RailState.hpp"
#include "Shell/ShellSettings.hpp"

namespace orlen {

namespace {
// Keeps the pointer's enter and leave on `widget` going to `fn`.
void trackHover(Gtk::Widget& widget, std::function<void(bool)> fn) {
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([fn](double, double) { fn(true); });
    motion->signal_leave().connect([fn] { fn(false); });
    widget.add_controller(motion);
}

// Does nothing when the widget has no parent or its parent is not a box. That is enough for the
// channels view, since rebuild puts it only into boxes.
void detachFromBox(Gtk::Widget& widget) {
    if (auto* box = dynamic_cast<Gtk::Box*>(widget.get_parent())) box->remove(widget);
}
}  // namespace

RootView::RootView(ChannelState& channels, RailState& rail, RootServices services, Defaults& defaults,
                   std::shared_ptr<Timeline> time, Options options)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      channelState_(channels),
      rail_(rail),
      services_(services),
      options_(std::move(options)),
      time_(std::move(time)),
      defaults_(defaults) {
    MainWindowStyle::install();
    set_hexpand(true);
    set_vexpand(true);
    add_css_class(MainWindowStyle::lightClass);

    overlay_ = Gtk::make_managed<Gtk::Overlay>();
    // Only stacks the window's layers: read as a plain group, never by its type.
    g_object_set(overlay_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    overlay_->set_hexpand(true);
    overlay_->set_vexpand(true);
    append(*overlay_);
    content_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    content_->set_hexpand(true);
    content_->set_vexpand(true);
    overlay_->set_child(*content_);

    // Owned by the unique_ptr, not by whichever box shows it, so it outlives each rebuild. It must
    // exist before the first update, which may place it.
    channels_ = std::make_unique<ChannelsView>(channelState_, facts_, services_.pages, services_.screens,
                                               services_.objects, time_);

    // Layer 2: the library player overlay.
    if (auto* layer = services_.panes.playerOverlay()) overlay_->add_overlay(*layer);
    // The off-screen pages' host, at the corner and of no size.
    if (auto* host = services_.panes.probeHost()) overlay_->add_overlay(*host);

    // Layer 3: the edge hover strip. Entering it reveals the sidebar; leaving
    // it does nothing (the floating sidebar's own exit hides it).
    strip_ = Gtk::make_managed<Gtk::Box>();
    strip_->set_size_request(int(RootLayout::edgeStripWidth), -1);
    strip_->set_halign(Gtk::Align::START);
    strip_->set_vexpand(true);
    strip_->add_css_class("orlen-edge-strip");
    trackHover(*strip_, [this](bool on) {
        if (on) rail_.hover(true, layout_.floatingLinger);
    });
    overlay_->add_overlay(*strip_);

    // Layer 4: the floating sidebar, hugging the leading edge.
    floating_ = Gtk::make_managed<SlideFade>(SlideFade::Edge::leading);
    floating_->set_halign(Gtk::Align::START);
    floating_->set_valign(Gtk::Align::FILL);
    floating_->settled.connect([this](bool shown) {
        if (shown || !floating_->child()) return;
        // Gone: the next reveal makes a fresh sidebar.
        floatingFlags_.reset();
        floating_->setChild(*Gtk::make_managed<Gtk::Box>());
    });
    // Overlays stack in the order they are added. Coming after the strip, the sidebar slides over
    // it and takes the pointer, and its own hover handler then decides when it goes.
    overlay_->add_overlay(*floating_);

    // In the background: the window observer.
    observer_ = Gtk::make_managed<WindowFullscreenObserver>(facts_, services_.television, services_.notifications);
    observer_->set_halign(Gtk::Align::START);
    observer_->set_valign(Gtk::Align::START);
    overlay_->add_overlay(*observer_);

    // The starting values are noted before any handler is connected, so the first stateChanged
    // compares with the real start and does not take an already open channel for a new one.
    lastActive_ = channelState_.active.get() ? std::optional(channelState_.active.get()->id) : std::nullopt;
    lastShowing_ = channelState_.showingChannels.get();
    connections_.push_back(channelState_.changed.connect([this] { stateChanged(); }));
    connections_.push_back(rail_.changed.connect([this] { update(); }));
    connections_.push_back(facts_.changed.connect([this] { update(); }));

    // A new navigation style shows at once.
    navToken_ = ShellSettings::navStyle.observe(defaults_, [this, life = std::weak_ptr<bool>(life_)](auto&, auto&) {
        // The update waits for the main queue, so the tree is not rebuilt from inside the settings
        // observer.
        MainQueue::post([this, life] {
            if (!life.expired()) update();
        });
    });

    // The scheme is settled before the rest of the appearance work. appear counts the map, so the
    // test for 1 must come after it; only the first map clears a text field's focus, and a later
    // one leaves the user's focus alone.
    signal_map().connect([this] {
        followAppearance();
        appear();
        if (appearances_ == 1) takeFirstFocus();
    });
    // The next map connects again, so a hidden view does not follow the scheme meanwhile.
    signal_unmap().connect([this] { appearance_.disconnect(); });
    update();
}

RootView::~RootView() {
    // Goes first, so that every queued post and the attention handler find the view expired.
    life_.reset();
    navToken_.reset();
    for (auto& c : connections_) c.disconnect();
    appearance_.disconnect();
    // The sheet is a toplevel window, not a child of this box, so nothing else here would delete
    // it.
    if (attentionWindow_) {
        delete attentionWindow_;
        attentionWindow_ = nullptr;
    }
    // Taken out of its box while both still exist; the unique_ptr, not the tree, ends it.
    if (channels_) detachFromBox(*channels_);
}

NavStyle RootView::navStyle() const { return NavStyles::current(options_.forcedNav, defaults_); }

RootInputs RootView::inputs() const {
    RootInputs in;
    in.nav = navStyle();
    in.fullscreen = facts_.fullscreen.get();
    in.television = facts_.television.get();
    in.showingChannels = channelState_.showingChannels.get();
    in.hasActive = channelState_.active.get().has_value();
    in.railHidden = rail_.isHidden();
    in.railStrip = rail_.isStrip();
    in.railCollapsed = rail_.collapsed.get();
    in.railHovering = rail_.hovering.get();
    return in;
}

void RootView::stateChanged() {
    std::optional<std::string> active =
        channelState_.active.get() ? std::optional(channelState_.active.get()->id) : std::nullopt;
    bool showing = channelState_.showingChannels.get();
    // When both values change at once the channel goes first. Opening a channel from the library
    // gives notePick and then none, so the second step does not undo the pick. Going to the
    // library with the channel still open gives only sidebarReset.
    if (active != lastActive_) {
        lastActive_ = active;
        RootChange::apply(RootChange::activeChanged(active.has_value(), showing), rail_);
    }
    if (showing != lastShowing_) {
        lastShowing_ = showing;
        RootChange::apply(RootChange::showingChannelsChanged(showing, active.has_value()), rail_);
    }
    update();
}

void RootView::update() {
    RootInputs in = inputs();
    layout_ = RootLayout::compute(in);
    // Only a new value is announced: an equal one would wake every follower again.
    if (facts_.hasRail.get() != layout_.orlenHasRail) facts_.hasRail = layout_.orlenHasRail;
    // Holds just what decides which widgets are built. Hovering is left out, so revealing the
    // floating sidebar does not rebuild the content or move the page. The scheme is in because
    // panes receive their palette when they are made.
    Structure s{in.nav,
                layout_.surface,
                layout_.sidebarInLayout,
                layout_.sidebarCompact,
                layout_.tabsShown,
                layout_.shelfHomeButton,
                dark_};
    if (structure_ != s) {
        // Stored before the rebuild, which reads its choices from structure_.
        structure_ = s;
        rebuild();
    }
    strip_->set_visible(layout_.hoverStrip);
    updateFloating();
}

Gtk::Widget* RootView::divider(Gtk::Orientation orientation) {
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->add_css_class("orlen-divider");
    if (orientation == Gtk::Orientation::VERTICAL) line->set_vexpand(true);
    else line->set_hexpand(true);
    return line;
}

Gtk::Widget* RootView::librarySurface(bool detail) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    Gtk::Widget* library = services_.panes.library(detail);
    // A pane may have no library to give; a plain label then fills the place, so callers get a
    // usable widget either way.
    if (!library) {
        auto* label = Gtk::make_managed<Gtk::Label>("Library");
        label->add_css_class("orlen-surface-placeholder");
        library = label;
    }
    library->set_vexpand(true);
    library->set_hexpand(true);
    column->append(*library);
    if (auto* bar = services_.panes.statusBar()) column->append(*bar);
    return column;
}

void RootView::rebuild() {
    // The channels view leaves first, so emptying the content drops the old tree without it. It
    // must also be free of a parent before it can be appended again below.
    detachFromBox(*channels_);
    while (auto* child = content_->get_first_child()) content_->remove(*child);
    // The old sidebar went with the tree. This stays null when the layout has no sidebar or the
    // pane gives none.
    sidebar_ = nullptr;
    const Palette& palette = Palette::forScheme(dark_);
    const Structure& s = *structure_;
    Gtk::Widget* top = nullptr;

    // The detail flag matters only for the library: the rail style passes true, the tabs style
    // false. The shelf style makes its own choice below, as it has a third surface.
    auto surface = [&](bool detail) -> Gtk::Widget* {
        if (s.surface == RootLayout::Surface::channels) return channels_.get();
        return librarySurface(detail);
    };

    switch (s.nav) {
        case NavStyle::rail: {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
            if (s.sidebarInLayout) {
                if (auto* bar = services_.panes.sidebar(SidebarFlags{s.sidebarCompact, false, false}, palette)) {
                    // The docked sidebar reports both enter and leave, unlike the edge strip,
                    // which reports only the enter.
                    trackHover(*bar, [this](bool on) { rail_.hover(on, RootLayout::railLinger); });
                    bar->set_vexpand(true);
                    row->append(*bar);
                    row->append(*divider(Gtk::Orientation::VERTICAL));
                    sidebar_ = bar;
                }
            }
            auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            column->set_hexpand(true);
            Gtk::Widget* shown = surface(true);
            shown->set_hexpand(true);
            shown->set_vexpand(true);
            column->append(*shown);
            row->append(*column);
            top = row;
            break;
        }
        case NavStyle::tabs: {
            auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            if (s.tabsShown)
                if (auto* tabs = services_.panes.topTabs(palette)) {
                    column->append(*tabs);
                    column->append(*divider(Gtk::Orientation::HORIZONTAL));
                }
            Gtk::Widget* shown = surface(false);
            shown->set_vexpand(true);
            column->append(*shown);
            top = column;
            break;
        }
        case NavStyle::shelf: {
            if (s.surface == RootLayout::Surface::shelfHome) {
                Gtk::Widget* shelf = services_.panes.topShelfHome(palette);
                if (!shelf) {
                    // Without the shelf the channels surface stands in for it.
                    top = channels_.get();
                } else {
                    top = shelf;
                }
            } else if (s.surface == RootLayout::Surface::channels) {
                top = channels_.get();
            } else {
                // The button floats over the library, so the library keeps the whole area and is
                // not pushed down.
                auto* layered = Gtk::make_managed<Gtk::Overlay>();
                g_object_set(layered->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
                layered->set_child(*librarySurface(false));
                auto* home = Gtk::make_managed<Gtk::Button>();
                home->add_css_class("orlen-shelf-home");
                auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
                auto* chevron = Gtk::make_managed<Gtk::Image>();
                chevron->set_from_icon_name("go-previous-symbolic");
                label->append(*chevron);
                label->append(*Gtk::make_managed<Gtk::Label>("Home"));
                home->set_child(*label);
                home->set_tooltip_text("Back to the top shelf (Ctrl+2)");
                home->set_halign(Gtk::Align::START);
                home->set_valign(Gtk::Align::START);
                home->set_margin_top(40);
                home->set_margin_start(14);
                home->signal_clicked().connect([this] {
                    // Without this the layout would stay on the library, whatever home does. With
                    // it set, the shelf shows as soon as no channel is open.
                    channelState_.showingChannels = true;
                    channelState_.home();
                });
                layered->add_overlay(*home);
                top = layered;
            }
            break;
        }
    }
    top->set_hexpand(true);
    top->set_vexpand(true);
    content_->append(*top);
}

void RootView::updateFloating() {
    // The child is kept while it slides out; the settled handler drops it once it is gone. If the
    // pointer returns before that, the same sidebar comes back.
    if (!layout_.floatingSidebar) {
        floating_->setShown(false);
        return;
    }
    SidebarFlags flags{false, true, layout_.floatingRounded};
    // Kept in a member because the hover handler below outlives this call and has to read the
    // value current at that moment.
    floatingLinger_ = layout_.floatingLinger;
    // An update with equal flags keeps the sidebar that is there, so it is not replaced under the
    // pointer. If the pane gives none, the flags stay as they were and the next update asks again.
    if (floatingFlags_ != flags) {
        if (auto* bar = services_.panes.sidebar(flags, Palette::forScheme(dark_))) {
            auto* frame = Gtk::make_managed<Gtk::Box>();
            int inset = int(layout_.floatingInset);
            // The frame carries the inset as margins on all four sides: 14 for a channel in full
            // screen, otherwise 0, where the sidebar touches the window's edges.
            frame->set_margin_top(inset);
            frame->set_margin_bottom(inset);
            frame->set_margin_start(inset);
            frame->set_margin_end(inset);
            bar->set_vexpand(true);
            frame->append(*bar);
            trackHover(*bar, [this](bool on) { rail_.hover(on, floatingLinger_); });
            floating_->setChild(*frame);
            floatingFlags_ = flags;
        }
    }
    floating_->setShown(true);
}

void RootView::followAppearance() {
    auto& appearance = qx::QXEnvironment::appearanceOf(*this);
    // This runs at each map, so an earlier connection is cut before the new one is made.
    appearance_.disconnect();
    auto apply = [this, &appearance] {
        bool dark = appearance.isDark();
        // An unchanged scheme ends here, which spares a rebuild on every map.
        if (dark == dark_) return;
        dark_ = dark;
        remove_css_class(MainWindowStyle::schemeClass(!dark));
        add_css_class(MainWindowStyle::schemeClass(dark));
        update();
    };
    appearance_ = appearance.changed.connect(apply);
    // Called once by hand, since the signal reports only later changes and the scheme may have
    // turned while the view was hidden.
    apply();
}

void RootView::appear() {
    ++appearances_;
    // Once this view is gone a stale handler does nothing; a later view replaces it.
    services_.attention.handler_ = [this, life = std::weak_ptr<bool>(life_)] {
        if (!life.expired()) openAttention();
    };
    // A given refreshPresence replaces the usual refresh; the two do not both run.
    if (options_.refreshPresence) options_.refreshPresence();
    else services_.objects.presence.refresh();
    if (options_.restoresWindow)
        restoreTimer_ = time_->after(restoreDelay, [&restore = services_.windowRestore] { restore.restoreWindow(); });
    services_.panes.scheduleVerificationHooks(*this);
}

void RootView::takeFirstFocus() {
    // The toolkit gives a new window's focus to its first focusable widget
    // once the window is mapped, after this view's own map: look right after.
    MainQueue::post([this, life = std::weak_ptr<bool>(life_)] {
        if (life.expired()) return;
        // The view may have left its window before this post ran, and the root is then null.
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
        if (!root || !GTK_IS_WINDOW(root)) return;
        bool inText = false;
        // The focus can sit on an inner part of a text field, so the parents are searched as well.
        // A focused button matches nothing on the way up and keeps its focus.
        for (GtkWidget* w = gtk_window_get_focus(GTK_WINDOW(root)); w; w = gtk_widget_get_parent(w))
            if (GTK_IS_EDITABLE(w) || GTK_IS_TEXT_VIEW(w)) inText = true;
        // No widget holds the focus then: every key goes to the key path,
        // and a click or Tab still gives a field the focus.
        if (inText) gtk_window_set_focus(GTK_WINDOW(root), nullptr);
    });
}

void RootView::openAttention() {
    // One sheet at a time: a second request while it is open does nothing.
    if (attentionWindow_) return;
    Gtk::Widget* content = services_.panes.attention();
    // Checked before the window is made, so a pane without content leaves no empty sheet.
    if (!content) return;
    auto* sheet = new Gtk::Window();
    sheet->set_modal(true);
    sheet->set_title("Needs your eye");
    sheet->set_default_size(620, 520);
    sheet->set_resizable(false);
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) sheet->set_transient_for(*window);
    sheet->set_child(*content);
    sheet->signal_close_request().connect(
        sigc::track_object([this] {
            // The pointer is cleared first, so the destructor does not delete the sheet too and a
            // new one can be opened. The deletion is posted because the window is still emitting
            // this very signal. Returning false lets the normal close go on, and track_object cuts
            // the handler when this view goes first.
            auto* w = std::exchange(attentionWindow_, nullptr);
            MainQueue::post([w] { delete w; });
            return false;
        }, *this),
        false);
    attentionWindow_ = sheet;
    AppActivation::activate(G_OBJECT(sheet->gobj()));
}

}  // namespace orlen
