#pragma once
// A main window's channel surface for the external-display run under test:
// a shown window whose page is the open channel's (a real channel web view
// from a pool of the test's own), a navigation state the run opens channels
// through, and pages on the loopback fixture server only (start pages of
// other hosts stay blank). Main thread; the toolkit must be up.
#include <memory>

#include <gtk/gtk.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Platform/MainQueue.hpp"
#include "Television/WindowPlacement.hpp"
#include "support/AppObjects.hpp"
#include "support/TestEnv.hpp"
#include "support/BuiltinChannel.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::test {

class ChannelSurface {
public:
    explicit ChannelSurface(const std::filesystem::path& folder) : objects_(*defaults_, folder) {
        ChannelViewPool::Setup setup;
        setup.clock = std::make_shared<ManualClock>(2'000'000'000.0);
        setup.defaults = defaults_.get();
        setup.lookup = [](const std::string& id) { return test::builtinChannel(id); };
        setup.conditions = [] { return WarmConditions{.physicalGiB = 16, .visibleChannels = 3}; };
        setup.appActive = [] { return false; };
        setup.build = [this](const Channel& c, ChannelPageCoordinator& coordinator) {
            return ChannelWebView::build(c, coordinator, objects_.sessions, *defaults_);
        };
        setup.load = [this](WebKitWebView* web, const std::string& url) {
            ChannelWebView::load(web, url.rfind("http://127.", 0) == 0 ? url : "about:blank",
                                 objects_.startPageTimeout);
        };
        pool_ = std::make_unique<ChannelViewPool>(objects_.services, std::move(setup));
        pool_->follow(state);

        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 900, 600);
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_window_set_child(window, box_);
        gtk_widget_set_visible(GTK_WIDGET(window), true);
        shown_ = state.changed.connect([this] { follow(); });
    }
    ~ChannelSurface() {
        shown_.disconnect();
        if (page_) gtk_box_remove(GTK_BOX(box_), GTK_WIDGET(page_));
        view_.reset();
        pool_.reset();
        gtk_window_destroy(window);
    }
    ChannelSurface(const ChannelSurface&) = delete;
    ChannelSurface& operator=(const ChannelSurface&) = delete;

    // The channel page on screen, or null.
    WebKitWebView* page() const { return objects_.onScreen.page(); }

    // True once the window manager has the window on screen.
    bool mapped() const {
        return MainQueue::runUntil(
            [&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && WindowPlacement::position(window); },
                orlen::test::loopWaitCeiling);
    }

private:
    // The open channel's page fills the window; a link pending for it loads.
    void follow() {
        const auto& active = state.active.get();
        if (!active) return;
        if (!view_ || view_->channel().id != active->id) {
            if (page_) gtk_box_remove(GTK_BOX(box_), GTK_WIDGET(page_));
            view_ = std::make_unique<ChannelWebView>(*active, state, *pool_);
            page_ = view_->show();
            gtk_widget_set_vexpand(GTK_WIDGET(page_), TRUE);
            gtk_box_append(GTK_BOX(box_), GTK_WIDGET(page_));
        }
        view_->update();
    }

    std::unique_ptr<Defaults> defaults_ = freshDefaults();
    AppObjects objects_;

public:
    ChannelState state{{}, *defaults_};
    Defaults& defaults() { return *defaults_; }
    GtkWindow* window = nullptr;

private:
    std::unique_ptr<ChannelViewPool> pool_;
    std::unique_ptr<ChannelWebView> view_;
    WebKitWebView* page_ = nullptr;
    GtkWidget* box_ = nullptr;
    sigc::connection shown_;
};

}  // namespace orlen::test
