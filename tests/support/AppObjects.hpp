#pragma once
// A test's own application objects: fresh ones over the test's preferences,
// handed to what the test makes (as the composition root hands the
// application's), and stand-ins for the subsystems channel pages call, which
// record what reached them. Header-only: a test that
// includes it links the channel and page libraries it uses anyway.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "ChannelModel/WatchReports.hpp"
#include "Channels/ChannelObjects.hpp"
#include "Channels/ChannelPageServices.hpp"
#include "Channels/NetworkReach.hpp"
#pragma push_macro("Status")
#undef Status
#include "Platform/NetworkPath.hpp"
#pragma pop_macro("Status")
#include "Channels/PageOnScreen.hpp"
#include "Channels/ResourceFolder.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Support/OrlenLiveWork.hpp"
#include "Shell/Television.hpp"
#include "UpNext/UpNextStore.hpp"

namespace orlen::test {

// Television mode, signed-in detection, failure counts, watch reports and Up
// Next as a channel page reaches them; each records its calls.
struct PageStandIns : Television, SignedInReader, PageFailures, WatchReports, UpNextStore {
    bool inPlace = false;
    std::vector<std::string> inPlaceCalls;  // "enter", "exit keep", "exit"
    GtkWindow* inPlaceWindow = nullptr;     // the window of the last call
    std::vector<std::pair<std::string, WebKitWebView*>> signedInReads;  // channel id, page read
    int failures = 0;
    std::vector<std::string> watched;  // "<id>|<title>|<url>"
    std::vector<std::string> upNext;   // clean titles

    bool active() const override { return false; }
    bool inPlaceActive() const override { return inPlace; }
    void enterInPlace(GtkWindow* window) override {
        inPlace = true;
        inPlaceWindow = window;
        inPlaceCalls.push_back("enter");
    }
    void exitInPlace(GtkWindow* window, bool keepPage) override {
        inPlace = false;
        inPlaceWindow = window;
        inPlaceCalls.push_back(keepPage ? "exit keep" : "exit");
    }
    void read(const Channel& channel, WebKitWebView* page) override { signedInReads.emplace_back(channel.id, page); }
    void pageFailed() override { ++failures; }
    void note(const Channel& c, const std::string& title, const std::string& url) override {
        watched.push_back(c.id + "|" + title + "|" + url);
    }
    void noteWatch(const Channel&, const std::string& cleanTitle, const std::string&, const std::string&) override {
        upNext.push_back(cleanTitle);
    }

    // Where the pages post their watch ticks.
    NotificationCenter notifications;
};

// The objects channel pages and views share, over `defaults`, with website
// data and compiled filters under `folder`, plus the stand-ins (the Up Next
// store too), the page on screen, the network and the page services over
// them all.
struct AppObjects : ChannelObjects {
    AppObjects(Defaults& defaults, const std::filesystem::path& folder, PlaybackRate::Painter painter = {},
               unsigned startPageTimeout = standardStartPageTimeout)
        : ChannelObjects(defaults, {},
                         {ResourceFolder::rules(), folder / "ContentFilters",
                          {folder / "WebsiteData", folder / "cache", [](const Channel& c) { return c.storeChannelID(); }},
                          folder, std::make_shared<ManualClock>()},
                         std::move(painter), startPageTimeout) {}

    PageStandIns standIns;
    PageOnScreen onScreen;
    OrlenLiveWork liveWork;
    // The computer's network as the test makes it: `online(...)` hands the
    // reading a path as the system's monitor would (online until then).
    NetworkReach::PathHandler pathHandler;
    NetworkReach network{[this](NetworkReach::PathHandler h) -> std::shared_ptr<void> {
        pathHandler = std::move(h);
        return nullptr;
    }};
// Xlib, included before this by tests that send keys, names a macro Status.
#pragma push_macro("Status")
#undef Status
    void online(bool on) {
        NetworkPath p;
        p.status = on ? NetworkPath::Status::satisfied : NetworkPath::Status::unsatisfied;
        if (pathHandler) pathHandler(p);
    }
#pragma pop_macro("Status")
    // The pages' clock: open times and key events are dated by it.
    std::shared_ptr<ManualClock> pageClock = std::make_shared<ManualClock>();
    ChannelPageServices services{standIns, standIns,  standIns, standIns, standIns.notifications,
                                 *this,    onScreen, liveWork, network,  *pageClock};
};

}  // namespace orlen::test
