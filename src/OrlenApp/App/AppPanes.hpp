#pragma once
// The main window's panes as this build has them: the wide sidebar and the
// icon strip over the application's states, the tab strip, the top-shelf
// home, the library's panes and the attention sheet, each made by the root's
// maker at each request, and the verification hooks the root schedules.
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
    // What each pane is made of; the root implements it.
    class Makers {
    public:
        virtual ~Makers() = default;
        // The sidebar's parts at each request (its hooks see the window it is
        // shown in through them), and the icon strip's.
        virtual OrlenRail::Parts parts() = 0;
        virtual RailStrip::Parts strip() = 0;
        // The top-shelf home.
        virtual Gtk::Widget* shelf(const Palette& palette) = 0;
        // The tab strip, each time the "tabs" style shows it.
        virtual Gtk::Widget* tabs(const Palette& palette) = 0;
        // The attention sheet's content, each time it is shown.
        virtual Gtk::Widget* attentionSheet() = 0;
        // The household library pane (the detail column alone beside the rail).
        virtual Gtk::Widget* librarySurface(bool detail) = 0;
        // The family-sharing status bar and the library player's layer.
        virtual Gtk::Widget* statusBarPane() = 0;
        virtual Gtk::Widget* playerPane() = 0;
        // The off-screen pages' host (the probe views').
        virtual Gtk::Widget* probeHostPane() = 0;
        // The main window's verification hooks, once its content is on screen.
        virtual void scheduleVerificationHooks(RootView& root) = 0;
    };
    explicit AppPanes(Makers& makers) : makers_(makers) {}

    Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& palette) override;
    Gtk::Widget* topTabs(const Palette& palette) override { return makers_.tabs(palette); }
    Gtk::Widget* topShelfHome(const Palette& palette) override { return makers_.shelf(palette); }
    Gtk::Widget* library(bool detail) override { return makers_.librarySurface(detail); }
    Gtk::Widget* statusBar() override { return makers_.statusBarPane(); }
    Gtk::Widget* playerOverlay() override { return makers_.playerPane(); }
    Gtk::Widget* probeHost() override { return makers_.probeHostPane(); }
    Gtk::Widget* attention() override { return makers_.attentionSheet(); }
    void scheduleVerificationHooks(RootView& root) override { makers_.scheduleVerificationHooks(root); }

private:
    Makers& makers_;
};

}  // namespace orlen
