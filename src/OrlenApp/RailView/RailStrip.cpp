/*
 * Builds a scrolling column of buttons with a badge below it, and builds the column anew when its
 * data changes. Change signals go through scheduleRebuild, which folds a burst into one posted
 * rebuild. rebuild makes only the channels that reach into view and puts the rest in waiting_
 * behind one blank widget; fill later swaps them in, driven by mapping, scrolling, an idle after a
 * frame, or a request for a button. items_, waiting_ and blank_ describe the same column and must
 * change together: blank_ is set exactly while channels wait, and each waiting entry holds the
 * index of its item.
 */
#include "RailView/RailStrip.hpp"

#include <algorithm>
#include <cmath>

#include <glib.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>
#include <gtkmm/root.h>
#include <glibmm/main.h>
#include <gdk/gdk.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/BadgeInitial.hpp"
#include "Home/ChannelIcons.hpp"
#include "Home/OrlenMark.hpp"
#include "MediaShell/ShellState.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "Rail/RailState.hpp"
#include "RailView/RailRules.hpp"

namespace orlen {

namespace {

qx::QXColor color(const RGB& c) { return {c.r, c.g, c.b, 1}; }

// A symbol `size` points across in the middle of its place, on whole points.
StripButton::Glyph symbol(std::string name, double size, RGB tint) {
    return [name = std::move(name), size, tint](Gtk::Snapshot& s, double w, double h) {
        // The side is rounded up and both divisions are between integers, which keeps the corner
        // on a whole point: size 14.5 in a width of 40 gives side 15 and x = 25 / 2 = 12.
        const int side = static_cast<int>(std::ceil(size));
        const double x = (static_cast<int>(w) - side) / 2, y = (static_cast<int>(h) - side) / 2;
        qx::QXSymbol::draw(s, name, qx::QXRect{x, y, static_cast<double>(side), static_cast<double>(side)}, size,
                           color(tint));
    };
}

}  // namespace

RailStrip::RailStrip(Parts parts, RailChrome chrome, const Palette& palette)
    : Glib::ObjectBase("OrlenRailStrip"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      parts_(std::move(parts)),
      chrome_(chrome),
      palette_(palette),
      badge_(26, 26, 13, palette.background.gdk(1), palette.textSecondary.gdk(0.35)) {
    // updateBadge calls realName without testing it, so an empty function has to be replaced
    // before the first rebuild.
    if (!parts_.realName) parts_.realName = BadgeInitial::systemRealName;

    set_size_request(stripWidth, -1);
    set_hexpand(false);
    set_vexpand(true);
    // The column scrolls when it is taller than the window, with no bar shown.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller_.set_has_frame(false);
    scroller_.set_vexpand(true);
    column_.set_halign(Gtk::Align::CENTER);
    column_.set_size_request(stripWidth, -1);
    // GTK's title bar stands above the content: the column starts at the wide sidebar's inset.
    column_.set_margin_top(12);
    column_.set_margin_bottom(10);
    scroller_.set_child(column_);
    append(scroller_);
    StripButton::serve(column_);

    // The mark follows its two preferences by itself: it stays through every rebuild.
    auto* mark = Gtk::make_managed<OrlenMark>(30, color(palette_.surface), parts_.defaults, parts_.marks);
    mark->set_size_request(30, 30);
    mark->set_halign(Gtk::Align::CENTER);
    mark->set_margin_bottom(6);
    mark->set_can_target(false);
    column_.append(*mark);
    // The fixed head of the column: rebuild removes all that follows this widget, and
    // channelsInView reads its height and margin.
    mark_ = mark;

    // The person's initial on a plate: read by the name it stands for (see updateBadge).
    g_object_set(badge_.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    badge_.set_halign(Gtk::Align::CENTER);
    badge_.set_valign(Gtk::Align::END);
    // Set explicitly, so that an expanding child cannot make the badge share the height that
    // belongs to the scroller.
    badge_.set_vexpand(false);
    badge_.set_hexpand(false);
    badge_.set_margin_bottom(12);
    badge_.set_margin_top(6);
    badgeLabel_.set_halign(Gtk::Align::CENTER);
    badgeLabel_.set_valign(Gtk::Align::CENTER);
    badgeLabel_.set_size_request(26, 26);
    TextStyles::apply(badgeLabel_, 11, Pango::Weight::BOLD, palette_.textPrimary);
    badge_.setChild(badgeLabel_);
    append(badge_);

    // One handler serves all four sources, since a rebuild reads them all. It captures the bare
    // this, which is why the connections are kept and cut in the destructor.
    auto later = [this] { scheduleRebuild(); };
    connections_.push_back(parts_.presence.changed.connect(later));
    connections_.push_back(parts_.channels.changed.connect(later));
    connections_.push_back(parts_.shell.changed.connect(later));
    connections_.push_back(parts_.icons.changed.connect(later));
    // Scrolling shows the channels below: they are made before the column moves.
    // (Soon, not at once: the value also changes while the scroller lays itself out.)
    connections_.push_back(scroller_.get_vadjustment()->signal_value_changed().connect([this] {
        // No blank means no channel is waiting, so scrolling has nothing to bring in.
        if (!blank_) return;
        // Replaces the slower idle that snapshot_vfunc may have queued. One connection serves
        // both, so at most one fill is pending, and the higher priority puts this one ahead of
        // default idle work.
        fill_.disconnect();
        fill_ = Glib::signal_idle().connect(
            [this] {
                fillRest();
                return false;
            },
            G_PRIORITY_HIGH_IDLE);
    }));
    // Made before it is in a window, the strip has no view to size by: the channels that reach
    // into the view are made when it is shown, before its first frame.
    signal_map().connect([this] { fill(channelsInView()); }, true);
    if (parts_.shortcuts) {
        // Built only inside this test because the menu's parts take the shortcut store by
        // dereferencing the pointer.
        railMenu_ = std::make_unique<RailMenu>(
            RailMenu::Parts{parts_.rail, parts_.defaults, *parts_.shortcuts, parts_.openSettings});
        auto secondary = Gtk::GestureClick::create();
        secondary->set_button(GDK_BUTTON_SECONDARY);
        secondary->signal_released().connect([this](int, double x, double y) { railMenu_->open(*this, x, y); });
        add_controller(secondary);
    }
    // Comes last: it needs mark_ in the column and realName filled in.
    rebuild();
}

RailStrip::~RailStrip() {
    *life_ = false;
    // The pending idle captures the bare this and would otherwise run on a destroyed strip.
    fill_.disconnect();
    for (auto& c : connections_) c.disconnect();
    // Dropped while the strip is still a whole widget, as the menu's popover hangs on it.
    railMenu_.reset();
}

void RailStrip::size_allocate_vfunc(int width, int height, int baseline) {
    // The strip's own layout is settled first. GTK expects a popover's parent to present it from
    // its own allocation, so that the popup follows when the parent is laid out again.
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
    // The menu is a popover of the strip's own.
    if (railMenu_ && railMenu_->popover()) railMenu_->popover()->present();
}

void RailStrip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The children are drawn through the callback, which leaves it to the chrome to paint around
    // them. Frames can follow one another before the idle runs, so the test below queues it only
    // when none is pending.
    chrome_.paint(*this, palette_, snapshot, [&] { Gtk::Box::snapshot_vfunc(snapshot); });
    // The channels below the view are made once this frame is out, when the loop has nothing else to do.
    if (blank_ && !fill_.connected())
        fill_ = Glib::signal_idle().connect(
            [this] {
                fillRest();
                return false;
            },
            G_PRIORITY_DEFAULT_IDLE);
}

void RailStrip::scheduleRebuild() {
    // Several signals in one turn lead to one rebuild: the first sets the flag and the others
    // return here.
    if (queued_) return;
    queued_ = true;
    // The task cannot be withdrawn once posted and may run after the strip is gone. It holds only
    // a weak reference to life_, so a failed lock or a false value ends it before it touches any
    // member.
    MainQueue::post([this, alive = std::weak_ptr<bool>(life_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // Cleared before the rebuild, so a change raised while it runs queues another one instead
        // of being swallowed.
        queued_ = false;
        rebuild();
    });
}

// Appends to the column and to items_ in one step, so the order of calls is the order on screen.
// The title doubles as the item's key, by which button, lit and the return of the focus find it.
StripButton& RailStrip::stripButton(const std::string& title, bool on, StripButton::Glyph glyph,
                                    std::function<void()> action) {
    auto* button = Gtk::make_managed<StripButton>(
        title, StripButton::Look{on, palette_.textPrimary, palette_.accent}, std::move(glyph), std::move(action));
    column_.append(*button);
    items_.push_back({title, button, on});
    return *button;
}

// Makes the button but neither places nor records it: rebuild appends it, while fill inserts it
// before the blank. The sign-in state is captured by value and so stays as it was when the button
// was made; a change of presence brings a rebuild.
StripButton& RailStrip::channelButton(const Channel& channel, bool on) {
    const bool signedIn = parts_.presence.isSignedIn(channel);
    auto* button = Gtk::make_managed<StripButton>(
        channel.name, StripButton::Look{on, palette_.textPrimary, palette_.accent},
        [&icons = parts_.icons, channel, signedIn, dot = palette_.signedIn, check = palette_.onAccent](
            Gtk::Snapshot& s, double w, double h) {
            paintStripChannel(s, w, h, icons, channel, 28, 7, signedIn, dot, check);
        },
        [this, channel] { parts_.channels.open(channel); });
    if (signedIn) {
        const std::string said = channel.name + ", signed in";
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       said.c_str(), -1);
    }
    return *button;
}

double RailStrip::viewFoot() const {
    // The foot is measured in the column, not the window: scrolled by 200 in a view 600 high, it
    // is 800.
    if (scroller_.get_height() > 0) return scroller_.get_vadjustment()->get_value() + scroller_.get_height();
    auto* root = GTK_WIDGET(gtk_widget_get_root(const_cast<GtkWidget*>(GTK_WIDGET(gobj()))));
    // Zero tells channelsInView that there is nothing to measure by, and all channels wait until
    // the strip is mapped.
    if (!root) return 0;
    if (gtk_widget_get_height(root) > 0) return gtk_widget_get_height(root);
    if (GTK_IS_WINDOW(root)) {
        int width = 0, height = 0;
        gtk_window_get_default_size(GTK_WINDOW(root), &width, &height);
        if (height > 0) return height;
    }
    // A window with no size yet: the screen it is on, else the tallest one.
    double foot = 0;
    GdkDisplay* display = gtk_widget_get_display(root);
    GdkSurface* surface = GTK_IS_NATIVE(root) ? gtk_native_get_surface(GTK_NATIVE(root)) : nullptr;
    if (GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(display, surface) : nullptr) {
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        return area.height;
    }
    auto* monitors = gdk_display_get_monitors(display);
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        // g_list_model_get_item hands over a reference, which the unref at the end of the loop
        // gives back.
        auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        foot = std::max(foot, static_cast<double>(area.height));
        g_object_unref(monitor);
    }
    // Reached with no usable monitor height; a positive value still lets the first channels be
    // made.
    return foot > 0 ? foot : 1080;
}

size_t RailStrip::channelsInView() const {
    const double foot = viewFoot();
    if (foot <= 0) return 0;
    // The first channel's top: under the column's inset, the mark, Close and Home.
    const double step = StripButton::side + column_.get_spacing();
    int markWidth = 0, markHeight = 0;
    mark_->get_size_request(markWidth, markHeight);
    // Close and Home each take one step, a button and the gap after it. If buttons were 40 high
    // with gaps of 8, step would be 48 and first 12 + 30 + 6 + 8 + 96 = 152.
    const double first = column_.get_margin_top() + markHeight + mark_->get_margin_bottom() +
                         column_.get_spacing() + 2 * step;
    // Rounded up so that a channel cut by the edge counts: with those numbers a foot of 600 gives
    // 448 / 48 = 9.33, hence 10. The result may exceed the number of channels, so callers must
    // bound it.
    return foot <= first ? 1 : static_cast<size_t>(std::ceil((foot - first) / step));
}

void RailStrip::fill(size_t upTo) {
    if (!blank_) return;
    size_t made = 0;
    // upTo counts from the first channel of all, not from the first waiting one. With ordinals 10
    // to 14 waiting, fill(12) makes 10 and 11 and leaves three, and fill(10) makes none. Stopping
    // at the first larger ordinal works because rebuild queues them in ascending order.
    for (; made < waiting_.size() && waiting_[made].ordinal < upTo; ++made) {
        const auto& w = waiting_[made];
        auto& place = channelButton(w.channel, items_[w.item].lit);
        place.insert_before(column_, *blank_);
        // The item was listed when the column was built, so only its pointer is missing. The index
        // holds because items_ does not grow or shrink before the next rebuild, which clears both
        // lists.
        items_[w.item].button = &place;
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(made));
    if (waiting_.empty()) {
        // The last channel is in place, so a pending idle has no work left. The blank must go as
        // well, since even an empty child would leave an extra gap, and the null pointer tells the
        // other methods that nothing waits.
        fill_.disconnect();
        column_.remove(*blank_);
        blank_ = nullptr;
    } else if (made > 0) {
        sizeBlank();
    }
}

void RailStrip::sizeBlank() {
    const int n = static_cast<int>(waiting_.size());
    // Counts the gaps between the missing buttons but not those around the blank, which the box
    // adds itself: three buttons of 40 with gaps of 8 need 3 * 40 + 2 * 8 = 136. Callers make sure
    // that at least one channel waits.
    blank_->set_size_request(StripButton::side, n * StripButton::side + (n - 1) * column_.get_spacing());
}

void RailStrip::rebuild() {
    // The keyboard's place is made anew with the rest: the new one takes the focus back.
    std::string focused;
    // Read before any widget is removed, because removal takes the focus away. The key is kept
    // rather than the pointer, which will not outlive the old button.
    auto* root = get_root();
    if (auto* focus = root ? root->get_focus() : nullptr)
        for (const auto& item : items_)
            if (item.button && item.button == focus) focused = item.key;
    // An idle queued for the old column must not fill the new one.
    fill_.disconnect();
    waiting_.clear();
    blank_ = nullptr;
    while (auto* child = mark_->get_next_sibling()) column_.remove(*child);
    // The old pointers went with their widgets, so the list starts again, headed by the mark,
    // which alone stays in the column.
    items_.clear();
    items_.push_back({"mark", nullptr, false});
    dots_ = nullptr;
    dotColors_.clear();

    auto glyph = [this](const std::string& name, double size, bool muted) {
        return symbol(name, size, muted ? palette_.textSecondary : palette_.textPrimary);
    };
    const bool showing = parts_.channels.showingChannels.get();
    const auto& active = parts_.channels.active.get();
    const auto lit = RailRules::stripLit(showing, active.has_value());
    stripButton("Close the sidebar", false, glyph("sidebar.leading", 14, true), [this] { parts_.rail.close(); });
    stripButton("Home", lit.home, glyph("house", 15, false), [this] {
        parts_.channels.showingChannels = true;
        parts_.channels.home();
    });
    // The channels that can be seen are made now; those below wait behind a blank of their height.
    const auto channels = parts_.presence.visible();
    // Bounded by the number there is, as channelsInView measures space and does not know how many
    // channels exist.
    const size_t now = std::min(channels.size(), channelsInView());
    const auto activeId = active ? std::optional<std::string>(active->id) : std::nullopt;
    for (size_t i = 0; i < channels.size(); ++i) {
        const auto& channel = channels[i];
        const bool on = RailRules::stripChannelLit(showing, activeId, channel.id);
        StripButton* place = nullptr;
        if (i < now) {
            place = &channelButton(channel, on);
            column_.append(*place);
        } else {
            // items_.size() is the index that the push_back below is about to take, so this entry
            // has to be queued before the item is added.
            waiting_.push_back({channel, items_.size(), i});
        }
        // Waiting channels are listed too, with a null button, so items and lit answer for them
        // without making them.
        items_.push_back({"ch:" + channel.id, place, on});
    }
    // Added between the last channel made and Add a service, so the places below stand where they
    // will be once all channels exist.
    if (!waiting_.empty()) {
        blank_ = Gtk::make_managed<Gtk::Box>();
        blank_->set_can_target(false);
        sizeBlank();
        column_.append(*blank_);
    }
    stripButton("Add a service", false, glyph("plus", 14, true), [this] {
        if (parts_.showPicker) parts_.showPicker();
    });
    auto* divider = Gtk::make_managed<RailPlate>(24, 1, 0, palette_.textSecondary.gdk(0.25));
    // A line between the places, nothing a person picks.
    g_object_set(divider->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    divider->set_halign(Gtk::Align::CENTER);
    divider->set_margin_top(4);
    divider->set_margin_bottom(4);
    column_.append(*divider);
    items_.push_back({"divider", nullptr, false});
    stripButton("Library", lit.library, glyph("square.stack.3d.up", 15, false),
                [this] { parts_.channels.showingChannels = false; });

    const auto family = parts_.shell.model.familyPeers();
    // Without family peers dots_ stays null, the item is not listed and dotsTooltip returns an
    // empty text.
    if (!family.empty()) {
        dots_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        dots_->set_halign(Gtk::Align::CENTER);
        for (const auto& peer : RailRules::householdDots(family)) {
            const RGB c = peer.reachable ? palette_.online : palette_.offline;
            dots_->append(*Gtk::make_managed<RailDot>(6, c));
            dotColors_.push_back(c);
        }
        dots_->set_tooltip_text(RailRules::householdTooltip(family));
        column_.append(*dots_);
        items_.push_back({"dots", nullptr, false});
    }
    updateBadge();
    // Done last, when all places are listed. If the focused channel would now wait behind the
    // blank, button makes it; if it is no longer among the channels, the result is null and the
    // focus is not given back.
    if (auto* place = focused.empty() ? nullptr : button(focused)) place->grab_focus();
}

void RailStrip::updateBadge() {
    const std::string name = BadgeInitial::name(parts_.shell.myPeerName.get(), parts_.realName());
    badgeLabel_.set_text(BadgeInitial::initial(name));
    // The badge outlives rebuilds, so an empty name has to clear the tooltip and the label, or the
    // previous name would still be shown and read out.
    if (name.empty()) {
        badge_.set_has_tooltip(false);
        gtk_accessible_reset_property(GTK_ACCESSIBLE(badge_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
    } else {
        badge_.set_tooltip_text(name);
        gtk_accessible_update_property(GTK_ACCESSIBLE(badge_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    }
}

std::vector<std::string> RailStrip::items() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item.key);
    return out;
}

StripButton* RailStrip::button(const std::string& item) {
    for (const auto& i : items_)
        if (i.key == item) {
            // Makes all waiting channels, not just the one asked for. fill writes the pointer into
            // the existing entry and does not resize items_, so i stays valid and the return below
            // reads the new button.
            if (!i.button && blank_ && i.key.starts_with("ch:")) fillRest();
            return i.button;
        }
    return nullptr;
}

bool RailStrip::lit(const std::string& item) const {
    // Reads the recorded state, so unlike button it does not make a waiting channel.
    for (const auto& i : items_)
        if (i.key == item) return i.lit;
    return false;
}

std::vector<RGB> RailStrip::dots() const { return dotColors_; }

std::string RailStrip::dotsTooltip() const {
    if (!dots_) return {};
    auto t = dots_->get_tooltip_text();
    return t;
}

std::string RailStrip::badgeText() const { return badgeLabel_.get_text(); }

std::string RailStrip::badgeTooltip() const {
    // Follows the flag that updateBadge clears for an empty name.
    if (!badge_.get_has_tooltip()) return {};
    return badge_.get_tooltip_text();
}

}  // namespace orlen
