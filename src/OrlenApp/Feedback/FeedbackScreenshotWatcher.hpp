#pragma once
// Notices a screenshot the user has just saved with the desktop's screenshot
// tool while this application was in front, and calls its owner back once.
// New pictures are seen through a file monitor on the tool's folder: a
// regular file created (once its writer is done) or moved in whose content
// type, from its name and first bytes, is an image. Its time is its birth
// time, else its modification time. Files in the folder before start() never
// count. A folder that is not there yet is waited for on the nearest folder
// above it that is, level by level (the file monitor's own wait for a missing
// folder looks again every few seconds, waking an idle program for nothing);
// the pictures already in it when it appears count like new ones. The tool's process is followed on the session bus (the owners of
// "org.gnome.Screenshot", "org.kde.Spectacle" and "org.flameshot.Flameshot"):
// while it runs, and for 3 s after it quits, what counts is whether we were
// in front when it appeared; otherwise whether we are in front now.
// Pictures seen in one turn of the main loop are one batch: the folder is
// read once for it, the first picture aged between -2 and 15 s fires, and a
// firing within 4 s of the last one is swallowed. Main thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <giomm/dbusconnection.h>
#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <sigc++/connection.h>

#include "Platform/Clock.hpp"

namespace orlen {

class FeedbackScreenshotWatcher {
public:
    static constexpr std::array<const char*, 3> toolNames{"org.gnome.Screenshot", "org.kde.Spectacle",
                                                          "org.flameshot.Flameshot"};
    static constexpr double toolGrace = 3;
    static constexpr double oldest = 15;
    static constexpr double newest = 2;
    static constexpr double spacing = 4;

    struct Services {
        std::shared_ptr<Clock> clock;
        // Whether the application is in front now.
        std::function<bool()> appActive;
        // The folder to watch (read at start and once per batch).
        std::function<std::string()> screenshotFolder;
        // The session bus the tools are followed on (none: no tool is ever seen).
        Glib::RefPtr<Gio::DBus::Connection> bus;
        // Called once per accepted screenshot.
        std::function<void()> onScreenshot;
    };

    explicit FeedbackScreenshotWatcher(Services services);
    ~FeedbackScreenshotWatcher();
    FeedbackScreenshotWatcher(const FeedbackScreenshotWatcher&) = delete;
    FeedbackScreenshotWatcher& operator=(const FeedbackScreenshotWatcher&) = delete;

    // Begins watching; later calls do nothing.
    void start();
    bool started() const { return started_; }

    // Whether one of the tools owns its name on the bus now.
    bool helperIsRunning() const;
    bool helperRunning() const { return helperRunning_; }
    // Monotonic seconds the tool was last seen to quit (-infinity: never).
    double helperGoneAt() const { return helperGoneAt_; }
    bool activeWhenHelperAppeared() const { return activeWhenHelperAppeared_; }
    // How many new pictures have been looked at, and whether every one seen
    // has been judged (no batch waits).
    std::size_t picturesSeen() const { return picturesSeen_; }
    bool settled() const { return batch_.empty() && !batchIdle_.connected(); }
    // The folder itself is watched (it exists, or has appeared since the start).
    bool watchingFolder() const { return bool(monitor_); }

private:
    struct Seen {
        std::string path;
        double created = 0;  // wall seconds
    };
    // Watches the folder, or the nearest folder above it while it is missing.
    void watchFolder(bool atStart);
    void helperMaybeChanged();
    void changed(const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>& other,
                 Gio::FileMonitor::Event event);
    void consider(const std::string& path);
    void handleBatch();
    void fire();

    Services services_;
    bool started_ = false;
    bool helperRunning_ = false;
    double helperGoneAt_;
    bool activeWhenHelperAppeared_ = false;
    double lastFired_;
    std::vector<std::string> before_;   // names in the folder at start
    std::vector<std::string> created_;  // names created since, not yet written whole
    std::vector<Seen> batch_;
    std::size_t picturesSeen_ = 0;
    sigc::connection batchIdle_;
    std::string folder_;                  // the folder watched, as read at start
    Glib::RefPtr<Gio::FileMonitor> above_;  // the nearest folder above it while it is missing
    sigc::connection stepIdle_;
    Glib::RefPtr<Gio::FileMonitor> monitor_;
    std::vector<guint> subscriptions_;
};

}  // namespace orlen
