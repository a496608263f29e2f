#pragma once
// How the application was launched, and the hub kept asleep on a file launch.
// Files handed to the application (its command line, or a second
// `orlen-player film.mkv` that forwards them to the running copy) arrive in
// `received`: before launching has finished they make this a file launch, and
// the hub (the main window with its channels, library and long-lived
// services) is not built until the user asks for it ("Orlen Home", the
// launcher, the Channels commands). A hub window made anyway while asleep is
// closed unseen; the hub's deferred services start when its content is first
// shown. Everything the launch touches comes in through `Hooks`, which the
// composition root fills. Main thread only.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>


namespace orlen {

class QuickLaunch {
public:
    // One item handed to the application: its address as given and, for a
    // local file, its path (empty otherwise).
    struct Item {
        std::string uri;
        std::filesystem::path path;
    };

    struct Hooks {
        // Opens one Quick Player window for the files (never empty).
        std::function<void(std::vector<std::filesystem::path>)> open;
        // The hub window whose real content is on screen: whether it is
        // alive and visible, or minimised; and bringing it forward (out of
        // its minimised state first).
        std::function<bool()> hubVisible;
        std::function<bool()> hubMinimized;
        std::function<void()> bringHubForward;
        // Opens a new hub window (the "main" scene).
        std::function<void()> openHubWindow;
        // The hub services a file launch holds back.
        std::function<void()> startBigScreenOffer;
        std::function<void()> startBatteryGuard;
        // The Quick Player's timing log.
        std::function<void(const std::string&)> mark;
    };

    static constexpr const char* closedUnseenLine = "hub window made on a quick launch closed unseen";

    // `headless`: a run whose windows stay off screen; it starts no held hub
    // services.
    QuickLaunch(Hooks hooks, bool headless);

    // "odoc: N file(s) at launch" / "while running"; before launching has
    // finished, items with a local file make this a file launch; the local
    // files open in one player. An open that yields no local file opens
    // nothing and leaves the launch a normal one (the hub shows).
    // Answers whether a player was opened.
    bool received(const std::vector<Item>& items);

    // The shell's did-finish-launching: from now on files arrive "while
    // running". Answers whether this was a file launch (the hub sleeps).
    bool finishLaunching();

    bool launchedForFiles() const { return launchedForFiles_; }
    bool hubRequested() const { return hubRequested_; }
    bool finishedLaunching() const { return finishedLaunching_; }
    bool hubServicesStarted() const { return hubServicesStarted_; }
    // A hub window made now shows nothing and closes unseen.
    bool gateClosed() const { return launchedForFiles_ && !hubRequested_; }

    // "Orlen Home": brings the hub window forward, or opens a new one.
    void showHub();
    // Before the Channels commands act: shows the hub unless it is awake and
    // its window is visible.
    void showHubIfAsleep();
    // The hub's content was shown: on a file launch the held services start,
    // once (none in a headless run).
    void startDeferredHubServices();
    // A hub window made while the gate is closed was put away.
    void closedUnseen();

private:
    void mark(const std::string& line);

    Hooks hooks_;
    bool headless_;
    bool launchedForFiles_ = false;
    bool hubRequested_ = false;
    bool finishedLaunching_ = false;
    bool hubServicesStarted_ = false;
};

}  // namespace orlen
