/*
 * Holds a single child widget, picked from the channel state, and swaps it when the pick changes.
 * A state change runs refresh, which compares the new choice with the stored one and calls replace
 * if they differ. Colour arrives by another path: mapping the view calls follow, which feeds
 * setDark, and that recolours the screen in place or rebuilds it through replace. Both paths store
 * their new value before calling replace, which reads screen_ and dark_ to know what to build.
 */
#include "MainWindow/ChannelsView.hpp"

#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelObjects.hpp"
#include "MainWindow/ChannelScreen.hpp"
#include "MainWindow/MainWindowStyle.hpp"
#include "MainWindow/WindowFacts.hpp"
#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace orlen {

// Home leaves the switch for the final return, so the function has a result on every path. With no
// default label, compilers can warn when a new screen is not handled.
const char* ChannelsView::name(Screen screen) {
    switch (screen) {
        case Screen::channel: return "channel";
        case Screen::comingSoon: return "comingSoon";
        case Screen::history: return "history";
        case Screen::home: break;
    }
    return "home";
}

// For example, choose(false, true, true) gives comingSoon: the history flag may stay set behind
// it.
ChannelsView::Screen ChannelsView::choose(bool hasActive, bool showingComingSoon, bool showingHistory) {
    if (hasActive) return Screen::channel;
    if (showingComingSoon) return Screen::comingSoon;
    if (showingHistory) return Screen::history;
    return Screen::home;
}

ChannelsView::ChannelsView(ChannelState& state, WindowFacts& facts, ChannelPages& pages, ChannelScreens& screens,
                           ChannelObjects& objects, std::shared_ptr<Timeline> time)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      state_(state),
      facts_(facts),
      pages_(pages),
      screens_(screens),
      objects_(objects),
      time_(std::move(time)) {
    MainWindowStyle::install();
    set_hexpand(true);
    set_vexpand(true);
    // Matches dark_, which starts as false: a first setDark(false) returns at once and would add
    // no class.
    add_css_class(MainWindowStyle::lightClass);
    stateChanged_ = state_.changed.connect([this] { refresh(); });
    // The colour scheme of the appearance this view follows where it stands.
    signal_map().connect([this] { follow(qx::QXEnvironment::appearanceOf(*this)); });
    // The view may be mapped next under another appearance, so the link is dropped here and looked
    // up again on mapping.
    signal_unmap().connect([this] { appearanceChanged_.disconnect(); });
    refresh();
}

ChannelsView::~ChannelsView() {
    stateChanged_.disconnect();
    appearanceChanged_.disconnect();
}

// Drops the earlier connection first, so one appearance at most is followed, then applies the
// current scheme, since the signal reports later changes.
void ChannelsView::follow(Appearance& appearance) {
    appearanceChanged_.disconnect();
    appearanceChanged_ = appearance.changed.connect([this, &appearance] { setDark(appearance.isDark()); });
    setDark(appearance.isDark());
}

void ChannelsView::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    remove_css_class(MainWindowStyle::schemeClass(!dark));
    add_css_class(MainWindowStyle::schemeClass(dark));
    // The open channel draws from the style sheet; the other screens take the
    // other palette in place, or are made again with it.
    if (screen_ == Screen::channel) return;
    if (setPalette_) setPalette_(Palette::forScheme(dark));
    else replace();
}

ChannelScreen* ChannelsView::channelScreen() const {
    return screen_ == Screen::channel ? dynamic_cast<ChannelScreen*>(shown_) : nullptr;
}

void ChannelsView::refresh() {
    const auto& active = state_.active.get();
    Screen screen = choose(active.has_value(), state_.showingComingSoon.get(), state_.showingHistory.get());
    std::optional<std::string> id = active ? std::optional(active->id) : std::nullopt;
    // The id matters as well as the screen: going from one open channel to another leaves the
    // choice at channel, yet needs a new widget. Other state changes end here and keep the view
    // state.
    if (built_ && screen == screen_ && id == channelID_) return;
    screen_ = screen;
    channelID_ = id;
    replace();
}

Gtk::Widget* ChannelsView::standIn(const std::string& title, const std::string& detail) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->add_css_class("orlen-surface-placeholder");
    auto* heading = Gtk::make_managed<Gtk::Label>();
    // The title is escaped because it goes into markup, where a bare "&" or "<" would break the
    // parsing.
    heading->set_markup("<span size=\"x-large\" weight=\"bold\">" + Glib::Markup::escape_text(title) + "</span>");
    // Heading and note both expand, one aligned to the end of its share and the other to the start
    // of its own, so they meet near the middle.
    heading->set_vexpand(true);
    heading->set_valign(Gtk::Align::END);
    auto* note = Gtk::make_managed<Gtk::Label>(detail);
    note->set_wrap(true);
    note->set_vexpand(true);
    note->set_valign(Gtk::Align::START);
    box->append(*heading);
    box->append(*note);
    return box;
}

void ChannelsView::replace() {
    built_ = true;
    if (shown_) {
        remove(*shown_);  // managed: it goes with its view state
        shown_ = nullptr;
    }
    const Palette& palette = Palette::forScheme(dark_);
    Gtk::Widget* next = nullptr;
    // Cleared before the next screen is made, so the function belonging to the removed widget
    // cannot be called again.
    setPalette_ = nullptr;
    auto take = [&](ChannelScreens::Made made) {
        next = made.widget;
        setPalette_ = made.widget ? made.setPalette : nullptr;
    };
    switch (screen_) {
        case Screen::channel:
            // The dereference relies on an active channel being set. That holds because refresh
            // chooses this screen only then, and setDark returns before replace while a channel is
            // shown.
            next = Gtk::make_managed<ChannelScreen>(*state_.active.get(), state_, facts_, pages_, objects_, time_);
            break;
        case Screen::comingSoon:
            take(screens_.comingSoon(state_, palette, facts_));
            if (!next) next = standIn("Coming Soon", "The release calendar is not part of this build.");
            break;
        case Screen::history:
            take(screens_.history(state_, palette, facts_));
            if (!next) next = standIn("Recently Watched", "The watch history is not part of this build.");
            break;
        case Screen::home:
            take(screens_.home(state_, palette, facts_));
            if (!next) next = standIn("Home", objects_.shortcuts.playbackHint());
            break;
    }
    next->set_hexpand(true);
    next->set_vexpand(true);
    append(*next);
    shown_ = next;
}

}  // namespace orlen
