#include "RailView/RailStrip.hpp"

#include <algorithm>

#include <glib.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/BadgeInitial.hpp"
#include "Home/ChannelIcons.hpp"
#include "Home/OrlenMark.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/ShellState.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/MainQueue.hpp"
#include "Rail/RailState.hpp"
#include "RailView/RailRules.hpp"

namespace orlen {

namespace {

qx::QXColor color(const RGB& c) { return {c.r, c.g, c.b, 1}; }

void accessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

}  // namespace

RailStrip::RailStrip(Parts parts, RailChrome chrome, const Palette& palette)
    : Glib::ObjectBase("OrlenRailStrip"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      parts_(std::move(parts)),
      chrome_(chrome),
      palette_(palette) {
    if (!parts_.realName) parts_.realName = BadgeInitial::systemRealName;
    static int made = 0;
    styleName_ = "orlen-strip-" + std::to_string(++made);
    css_ = Gtk::CssProvider::create();
    const std::string b = "#" + styleName_ + "-button", on = "#" + styleName_ + "-button-on";
    css_->load_from_data(b + ", " + on +
                         " { background: none; border: none; box-shadow: none; padding: 0; min-width: 36px;"
                         " min-height: 36px; border-radius: 9px; }" +
                         on + " { background: alpha(" + palette_.textPrimary.cssHex() + ", 0.1); }" + "#" +
                         styleName_ + "-badge { background: " + palette_.background.cssHex() +
                         "; border-radius: 13px; box-shadow: inset 0 0 0 1px alpha(" +
                         palette_.textSecondary.cssHex() + ", 0.35); }" + "#" + styleName_ +
                         "-divider { background: alpha(" + palette_.textSecondary.cssHex() + ", 0.25); }");
    display_ = get_display();
    Gtk::StyleContext::add_provider_for_display(display_, css_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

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

    badge_.set_name(styleName_ + "-badge");
    badge_.set_size_request(26, 26);
    badge_.set_halign(Gtk::Align::CENTER);
    badge_.set_valign(Gtk::Align::END);
    badge_.set_vexpand(false);
    badge_.set_hexpand(false);
    badge_.set_margin_bottom(12);
    badge_.set_margin_top(6);
    badgeLabel_.set_halign(Gtk::Align::CENTER);
    badgeLabel_.set_valign(Gtk::Align::CENTER);
    badgeLabel_.set_size_request(26, 26);
    TextStyles::apply(badgeLabel_, 11, Pango::Weight::BOLD, palette_.textPrimary);
    badge_.append(badgeLabel_);
    append(badge_);

    auto later = [this] { scheduleRebuild(); };
    connections_.push_back(parts_.presence.changed.connect(later));
    connections_.push_back(parts_.channels.changed.connect(later));
    connections_.push_back(parts_.shell.changed.connect(later));
    connections_.push_back(parts_.icons.changed.connect(later));
    if (parts_.shortcuts) {
        railMenu_ = std::make_unique<RailMenu>(
            RailMenu::Parts{parts_.rail, parts_.defaults, *parts_.shortcuts, parts_.openSettings});
        auto secondary = Gtk::GestureClick::create();
        secondary->set_button(GDK_BUTTON_SECONDARY);
        secondary->signal_released().connect([this](int, double x, double y) { railMenu_->open(*this, x, y); });
        add_controller(secondary);
    }
    rebuild();
}

RailStrip::~RailStrip() {
    *life_ = false;
    for (auto& c : connections_) c.disconnect();
    railMenu_.reset();
    if (display_) Gtk::StyleContext::remove_provider_for_display(display_, css_);
}

void RailStrip::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Box::size_allocate_vfunc(width, height, baseline);
    // The menu is a popover of the strip's own.
    if (railMenu_ && railMenu_->popover()) railMenu_->popover()->present();
}

void RailStrip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    chrome_.paint(*this, palette_, snapshot, [&] { Gtk::Box::snapshot_vfunc(snapshot); });
}

void RailStrip::scheduleRebuild() {
    if (queued_) return;
    queued_ = true;
    MainQueue::post([this, alive = std::weak_ptr<bool>(life_)] {
        auto a = alive.lock();
        if (!a || !*a) return;
        queued_ = false;
        rebuild();
    });
}

Gtk::Button& RailStrip::stripButton(const std::string& title, bool on, bool muted, Gtk::Widget& glyph,
                                    std::function<void()> action) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(styleName_ + (on ? "-button-on" : "-button"));
    button->set_size_request(36, 36);
    button->set_halign(Gtk::Align::CENTER);
    button->set_focus_on_click(false);
    glyph.set_halign(Gtk::Align::CENTER);
    glyph.set_valign(Gtk::Align::CENTER);
    button->set_child(glyph);
    askedTooltip(*button, title);
    accessibleLabel(*button, title);
    (void)muted;  // the glyph is made in its colour
    button->signal_clicked().connect(std::move(action));
    column_.append(*button);
    items_.push_back({title, button, on});
    return *button;
}

void RailStrip::stripChannel(const Channel& channel) {
    const auto& active = parts_.channels.active.get();
    const bool on = RailRules::stripChannelLit(parts_.channels.showingChannels.get(),
                                               active ? std::optional<std::string>(active->id) : std::nullopt, channel.id);
    const bool signedIn = parts_.presence.isSignedIn(channel);
    auto* place = Gtk::make_managed<StripIcon>(parts_.icons, channel, 36, 28, 7, signedIn, palette_.signedIn,
                                               palette_.onAccent);
    if (signedIn) gtk_accessible_update_property(GTK_ACCESSIBLE(place->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                 "Signed in", -1);
    auto& button = stripButton(channel.name, on, false, *place, [this, channel] { parts_.channels.open(channel); });
    items_.back().key = "ch:" + channel.id;
    (void)button;
}

void RailStrip::rebuild() {
    while (auto* child = column_.get_first_child()) column_.remove(*child);
    items_.clear();
    dots_ = nullptr;
    dotColors_.clear();

    // The mark follows its two preferences by itself.
    auto* mark = Gtk::make_managed<OrlenMark>(30, color(palette_.surface), parts_.defaults, parts_.marks);
    mark->set_size_request(30, 30);
    mark->set_halign(Gtk::Align::CENTER);
    mark->set_margin_bottom(6);
    mark->set_can_target(false);
    column_.append(*mark);
    items_.push_back({"mark", nullptr, false});

    auto glyph = [this](const std::string& symbol, double size, bool muted) -> Gtk::Widget& {
        return *Gtk::make_managed<SymbolView>(symbol, size, muted ? palette_.textSecondary : palette_.textPrimary);
    };
    const bool showing = parts_.channels.showingChannels.get();
    const auto lit = RailRules::stripLit(showing, parts_.channels.active.get().has_value());
    stripButton("Close the sidebar", false, true, glyph("sidebar.leading", 14, true), [this] { parts_.rail.close(); });
    stripButton("Home", lit.home, false, glyph("house", 15, false), [this] {
        parts_.channels.showingChannels = true;
        parts_.channels.home();
    });
    for (const auto& c : parts_.presence.visible()) stripChannel(c);
    stripButton("Add a service", false, true, glyph("plus", 14, true), [this] {
        if (parts_.showPicker) parts_.showPicker();
    });
    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->set_name(styleName_ + "-divider");
    divider->set_size_request(24, 1);
    divider->set_halign(Gtk::Align::CENTER);
    divider->set_margin_top(4);
    divider->set_margin_bottom(4);
    column_.append(*divider);
    items_.push_back({"divider", nullptr, false});
    stripButton("Library", lit.library, false, glyph("square.stack.3d.up", 15, false),
                [this] { parts_.channels.showingChannels = false; });

    const auto family = parts_.shell.model.familyPeers();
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
}

void RailStrip::updateBadge() {
    const std::string name = BadgeInitial::name(parts_.shell.myPeerName.get(), parts_.realName());
    badgeLabel_.set_text(BadgeInitial::initial(name));
    if (name.empty())
        badge_.set_has_tooltip(false);
    else
        badge_.set_tooltip_text(name);
}

std::vector<std::string> RailStrip::items() const {
    std::vector<std::string> out;
    for (const auto& item : items_) out.push_back(item.key);
    return out;
}

Gtk::Button* RailStrip::button(const std::string& item) const {
    for (const auto& i : items_)
        if (i.key == item) return i.button;
    return nullptr;
}

bool RailStrip::lit(const std::string& item) const {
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
    if (!badge_.get_has_tooltip()) return {};
    return badge_.get_tooltip_text();
}

}  // namespace orlen
