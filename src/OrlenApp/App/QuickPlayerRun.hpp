#pragma once
// The Quick Player's objects made once the toolkit is up, with everything
// they use passed in: the players' entry points (QuickPlayer) over the
// registry and the resume store the launch made before the toolkit
// (QuickPlayerServices), and the launch record (QuickLaunch) with the hub's
// hooks. The root keeps it while the application runs; the launch services
// reach it through QuickPlayerServices::Started.
#include <memory>

#include <giomm/application.h>
#include <gtkmm/application.h>

#include "OrlenApp/QuickPlayer/QuickLaunch.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayer.hpp"
#include "Platform/Clock.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace orlen {

class Defaults;
class FrontPlayers;
class OrlenLiveWork;
class QuickPlayerServices;
class ShortcutStore;

class QuickPlayerRun {
public:
    struct Parts {
        // What the launch made before the toolkit: the timing, the registry,
        // the resume store and Now Playing.
        QuickPlayerServices& services;
        Glib::RefPtr<Gtk::Application> app;
        const ShortcutStore& shortcuts;
        qx::QXPopupPresenter& popups;
        // The players' volume and play colour.
        Defaults& defaults;
        // Stamped while a film is open.
        OrlenLiveWork& liveWork;
        QuickLaunch::Hooks hub;
        // The desktop's commands go to whatever is in front.
        FrontPlayers& front;
        std::shared_ptr<Clock> clock;
    };

    explicit QuickPlayerRun(Parts parts);
    QuickPlayerRun(const QuickPlayerRun&) = delete;
    QuickPlayerRun& operator=(const QuickPlayerRun&) = delete;

    QuickLaunch& launch() { return *launch_; }
    QuickPlayer& players() { return *players_; }
    FrontPlayers& front() { return front_; }

private:
    FrontPlayers& front_;
    // The launch record outlives the players it opens files in.
    std::unique_ptr<QuickLaunch> launch_;
    std::unique_ptr<QuickPlayer> players_;
};

}  // namespace orlen
