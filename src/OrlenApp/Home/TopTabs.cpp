/*
 * Builds a horizontal strip of a mark, two tab buttons, a pill counting reachable peers and a
 * badge with an initial, and keeps it in step with the channel and shell state. The constructor
 * makes the widgets and a display-wide style sheet, then listens to both states. A click changes
 * only the channel state, while the tabs' look is set in update(). Change signals go through
 * scheduleUpdate(), which folds a burst into one queued update() that reads everything afresh.
 */
#include "Home/TopTabs.hpp"

#include <algorithm>
#include <cstdint>

#include "ChannelModel/ChannelState.hpp"
#include "Home/BadgeInitial.hpp"
#include "Home/OrlenMark.hpp"
#include "MediaShell/ShellState.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

qx::QXColor color(const RGB& c) { return {c.r, c.g, c.b, 1}; }

}  // namespace

// No peers gives no text, which makes update() hide the pill. Peers that are all away still give
// one: 0 and 3 become "0 of 3 family online".
std::optional<std::string> TopTabs::pillText(std::size_t online, std::size_t peers) {
    if (peers == 0) return std::nullopt;
    return std::to_string(online) + " of " + std::to_string(peers) + " family online";
}

TopTabs::TopTabs(Parts parts, const Palette& palette)
    : Glib::ObjectBase("OrlenTopTabs"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL, 6),
      parts_(std::move(parts)),
      palette_(palette) {
    // update() calls realName without a check, and calling an empty std::function throws, so the
    // fallback must be in place before the first update() below.
    if (!parts_.realName) parts_.realName = BadgeInitial::systemRealName;
    // The style sheet is the display's while this strip lives: its names carry
    // the strip's own address, which no other live strip has.
    styleName_ = "orlen-tabs-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    // These selectors match widget names, so each set_name() in this class must use the same
    // prefix and one of the suffixes written here.
    const std::string n = "#" + styleName_;
    const std::string primary = palette_.textPrimary.cssHex(), secondary = palette_.textSecondary.cssHex();
    css_ = Gtk::CssProvider::create();
    css_->load_from_data(
        n + " { background: " + palette_.surface.cssHex() + "; padding: 8px " + std::to_string(trailingPad) +
        "px 8px " + std::to_string(leadingPad) + "px; }" +
        // The tabs: plain buttons on a capsule that is their click area.
        n + "-tab, " + n + "-tab-on { background: none; border: none; box-shadow: none; outline: none;"
        " padding: 5px 13px; min-height: 0; min-width: 0; border-radius: 999px; }" +
        n + "-tab-on { background: alpha(" + primary + ", 0.1); }" +
        n + "-pill { background: " + palette_.background.cssHex() + "; border-radius: 999px; padding: 5px 10px; }" +
        n + "-dot-on { background: " + palette_.online.cssHex() + "; border-radius: 999px; }" +
        n + "-dot-off { background: " + palette_.offline.cssHex() + "; border-radius: 999px; }" +
        n + "-badge { background: " + palette_.background.cssHex() +
        "; border-radius: 13px; box-shadow: inset 0 0 0 1px alpha(" + secondary + ", 0.35); }");
    // Kept so that the destructor removes the provider from the very display it was added to.
    display_ = get_display();
    Gtk::StyleContext::add_provider_for_display(display_, css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_name(styleName_);

    mark_ = Gtk::make_managed<OrlenMark>(markSize, color(palette_.surface), parts_.defaults, parts_.marks);
    mark_->set_valign(Gtk::Align::CENTER);
    mark_->set_margin_end(8);
    append(*mark_);

    // home() runs on each click, even when this tab is already on.
    channels_ = tab("Channels", [this] {
        parts_.channels.showingChannels = true;
        parts_.channels.home();
    });
    library_ = tab("Library", [this] { parts_.channels.showingChannels = false; });

    // The empty box takes all spare width and so pushes the pill and badge to the far end.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    append(*space);

    pill_.set_name(styleName_ + "-pill");
    pill_.set_valign(Gtk::Align::CENTER);
    dotBox_.set_size_request(7, 7);
    dotBox_.set_valign(Gtk::Align::CENTER);
    pill_.append(dotBox_);
    TextStyles::apply(pillLabel_, 12, Pango::Weight::NORMAL, palette_.textSecondary);
    pill_.append(pillLabel_);
    append(pill_);

    badge_.set_name(styleName_ + "-badge");
    badge_.set_size_request(26, 26);
    badge_.set_valign(Gtk::Align::CENTER);
    badge_.set_margin_start(6);
    badgeLabel_.set_size_request(26, 26);
    badgeLabel_.set_halign(Gtk::Align::CENTER);
    badgeLabel_.set_valign(Gtk::Align::CENTER);
    TextStyles::apply(badgeLabel_, 11, Pango::Weight::BOLD, palette_.textPrimary);
    badge_.append(badgeLabel_);
    append(badge_);

    auto later = [this] { scheduleUpdate(); };
    connections_.push_back(parts_.channels.changed.connect(later));
    connections_.push_back(parts_.shell.changed.connect(later));
    // Run directly, not queued, so names, texts and pill visibility are set from the start. It
    // needs both tab buttons to exist.
    update();
}

// The slots hold a bare this, so they are disconnected here, and the cleared flag stops an update
// still waiting in the queue. The provider belongs to the display and would otherwise outlast the
// strip.
TopTabs::~TopTabs() {
    *life_ = false;
    for (auto& c : connections_) c.disconnect();
    if (display_) Gtk::StyleContext::remove_provider_for_display(display_, css_);
}

// Appends the button at once, so the order of calls is the order in the strip.
Gtk::Button* TopTabs::tab(const std::string& title, std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    button->set_child(*label);
    button->set_valign(Gtk::Align::CENTER);
    button->set_focus_on_click(false);
    button->signal_clicked().connect(std::move(action));
    append(*button);
    return button;
}

// Renaming the button switches it between the two style rules. The label's weight and colour are
// set separately, as they are not in the sheet.
void TopTabs::styleTab(Gtk::Button& tab, bool on) {
    tab.set_name(styleName_ + (on ? "-tab-on" : "-tab"));
    if (auto* label = dynamic_cast<Gtk::Label*>(tab.get_child()))
        TextStyles::apply(*label, 13.5, on ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL,
                          on ? palette_.textPrimary : palette_.textSecondary);
}

bool TopTabs::channelsOn() const { return parts_.channels.showingChannels.get(); }

void TopTabs::scheduleUpdate() {
    if (queued_) return;
    queued_ = true;
    // The closure holds the life flag weakly, so after the strip is gone the lock fails and this
    // is never touched.
    MainQueue::post([this, alive = std::weak_ptr<bool>(life_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        // Cleared before update(), so a change signalled during it queues another pass instead of
        // being dropped.
        queued_ = false;
        update();
    });
}

void TopTabs::update() {
    const bool showing = channelsOn();
    styleTab(*channels_, showing);
    styleTab(*library_, !showing);

    const auto& peers = parts_.shell.model.peerStatus();
    const auto online = static_cast<std::size_t>(
        std::count_if(peers.begin(), peers.end(), [](const auto& p) { return p.reachable; }));
    if (auto text = pillText(online, peers.size())) {
        pillLabel_.set_text(*text);
        // One reachable peer is enough for the online colour: 1 of 4 shows online, 0 of 4 offline.
        dot_ = online >= 1 ? palette_.online : palette_.offline;
        dotBox_.set_name(styleName_ + (online >= 1 ? "-dot-on" : "-dot-off"));
        pill_.set_visible(true);
    } else {
        // Text and dot keep their last values while hidden, so pillLabel() means something only
        // when pillShown() is true.
        pill_.set_visible(false);
    }
    badgeLabel_.set_text(BadgeInitial::of(parts_.shell.myPeerName.get(), parts_.realName()));
}

bool TopTabs::pillShown() const { return pill_.get_visible(); }
std::string TopTabs::pillLabel() const { return pillLabel_.get_text(); }
std::string TopTabs::badgeText() const { return badgeLabel_.get_text(); }

}  // namespace orlen
