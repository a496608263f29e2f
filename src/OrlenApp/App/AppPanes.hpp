#pragma once
// The main window's panes as this build has them: the wide sidebar and the
// icon strip over the application's states, the tab strip and the top-shelf home; every
// other pane from the stand-in that says it is not built yet.
#include <functional>

#include "Channels/ChannelIconStore.hpp"
#include "Home/ChannelIcons.hpp"
#include "MainWindow/RootView.hpp"
#include "RailView/OrlenRail.hpp"
#include "RailView/RailStrip.hpp"

namespace orlen {

// The icon store as the sidebar's rows read it; they draw again as pictures arrive.
class StoreIcons : public ChannelIcons {
public:
    explicit StoreIcons(ChannelIconStore& store) : store_(store) {
        arrived_ = store_.changed.connect([this] { changed.emit(); });
    }
    ~StoreIcons() override { arrived_.disconnect(); }
    Glib::RefPtr<Gdk::Texture> icon(const Channel& channel) const override { return store_.icon(channel); }

private:
    ChannelIconStore& store_;
    sigc::connection arrived_;
};

class AppPanes : public RootPanes {
public:
    // `parts` makes the sidebar's parts at each request (its hooks see the
    // window it is shown in through them); `shelf` makes the top-shelf home.
    using Shelf = std::function<Gtk::Widget*(const Palette&)>;
    AppPanes(RootPanes& fallback, std::function<OrlenRail::Parts()> parts, std::function<RailStrip::Parts()> strip,
             Shelf shelf)
        : fallback_(fallback), parts_(std::move(parts)), strip_(std::move(strip)), shelf_(std::move(shelf)) {}

    Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& palette) override;
    Gtk::Widget* topTabs(const Palette& palette) override { return tabs ? tabs(palette) : fallback_.topTabs(palette); }
    Gtk::Widget* topShelfHome(const Palette& palette) override { return shelf_(palette); }
    Gtk::Widget* library(bool detail) override {
        return librarySurface ? librarySurface(detail) : fallback_.library(detail);
    }
    Gtk::Widget* statusBar() override { return statusBarPane ? statusBarPane() : fallback_.statusBar(); }
    Gtk::Widget* playerOverlay() override { return playerPane ? playerPane() : fallback_.playerOverlay(); }
    Gtk::Widget* attention() override { return attentionSheet ? attentionSheet() : fallback_.attention(); }
    void scheduleVerificationHooks(RootView& root) override { fallback_.scheduleVerificationHooks(root); }

    // Makes the tab strip each time the "tabs" style shows it.
    Shelf tabs;
    // Makes the attention sheet's content each time it is shown.
    std::function<Gtk::Widget*()> attentionSheet;
    // Makes the household library pane (the detail column alone beside the rail).
    std::function<Gtk::Widget*(bool detail)> librarySurface;
    // Make the family-sharing status bar and the library player's layer.
    std::function<Gtk::Widget*()> statusBarPane;
    std::function<Gtk::Widget*()> playerPane;

private:
    RootPanes& fallback_;
    std::function<OrlenRail::Parts()> parts_;
    std::function<RailStrip::Parts()> strip_;
    Shelf shelf_;
};

}  // namespace orlen
