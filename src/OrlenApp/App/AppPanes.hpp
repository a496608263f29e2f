#pragma once
// The main window's panes as this build has them: the wide sidebar and the
// icon strip over the application's states, the tab strip, the top-shelf
// home, the library's panes and the attention sheet, each made by the root's
// maker at each request; the verification hooks from the stand-in.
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
    using Shelf = std::function<Gtk::Widget*(const Palette&)>;
    // Every maker is required: an empty one throws std::invalid_argument
    // naming it.
    struct Makers {
        // The sidebar's parts at each request (its hooks see the window it is
        // shown in through them), and the icon strip's.
        std::function<OrlenRail::Parts()> parts;
        std::function<RailStrip::Parts()> strip;
        // The top-shelf home.
        Shelf shelf;
        // The tab strip, each time the "tabs" style shows it.
        Shelf tabs;
        // The attention sheet's content, each time it is shown.
        std::function<Gtk::Widget*()> attentionSheet;
        // The household library pane (the detail column alone beside the rail).
        std::function<Gtk::Widget*(bool detail)> librarySurface;
        // The family-sharing status bar and the library player's layer.
        std::function<Gtk::Widget*()> statusBarPane;
        std::function<Gtk::Widget*()> playerPane;
    };
    // `hooks` schedules the verification hooks.
    AppPanes(RootPanes& hooks, Makers makers);

    Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& palette) override;
    Gtk::Widget* topTabs(const Palette& palette) override { return makers_.tabs(palette); }
    Gtk::Widget* topShelfHome(const Palette& palette) override { return makers_.shelf(palette); }
    Gtk::Widget* library(bool detail) override { return makers_.librarySurface(detail); }
    Gtk::Widget* statusBar() override { return makers_.statusBarPane(); }
    Gtk::Widget* playerOverlay() override { return makers_.playerPane(); }
    Gtk::Widget* attention() override { return makers_.attentionSheet(); }
    void scheduleVerificationHooks(RootView& root) override { hooks_.scheduleVerificationHooks(root); }

private:
    RootPanes& hooks_;
    Makers makers_;
};

}  // namespace orlen
