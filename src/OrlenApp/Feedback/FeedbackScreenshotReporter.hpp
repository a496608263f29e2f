#pragma once
// The feedback reporter: it owns the screenshot watcher and the banner,
// decides whether an offer may show, keeps the offer's state and the window
// picture taken with it, opens the composer from "Tell us", and takes the
// banner away by hand or 8 s after the last accepted offer. Its activation at
// launch gives the feedback client its keys, starts the watcher, refreshes
// the rewards copy and, with the argument "-FeedbackQAOffer" or
// FEEDBACK_QA_OFFER exactly "1", makes one offer 2 s later. Offers are muted
// for the run by FEEDBACK_QA_MUTE exactly "1" or the argument
// "-FeedbackQAMute". Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Feedback/FeedbackBannerPanel.hpp"
#include "Feedback/FeedbackScreenshotWatcher.hpp"
#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/LaunchServices.hpp"

namespace orlen {

class FeedbackClient;
class FeedbackComposerWindow;

class FeedbackScreenshotReporter final : public FeedbackReporter {
public:
    using Trigger = FeedbackTrigger;
    struct Phase {
        bool offering = false;
        Trigger trigger = Trigger::screenshot;
        static Phase idle() { return {}; }
        static Phase offer(Trigger trigger) { return {true, trigger}; }
        bool operator==(const Phase& other) const {
            return offering == other.offering && (!offering || trigger == other.trigger);
        }
    };

    static constexpr double offerSpacing = 2;
    static constexpr double dismissAfter = 8;
    static constexpr double testOfferDelay = 2;

    struct Services {
        FeedbackClient& client;
        FeedbackComposerWindow& composer;
        Glib::RefPtr<Gtk::Application> application;
        std::function<Gtk::Window*()> mainWindow;
        std::shared_ptr<Timeline> timeline;
        // The session bus the screenshot tools are followed on.
        Glib::RefPtr<Gio::DBus::Connection> bus;
        std::function<std::string()> screenshotFolder;
        // The launch's arguments and environment (the test switches).
        std::vector<std::string> arguments;
        EnvMap environment;
        // Takes the composer's place for "Tell us" when set; the application sets none.
        std::function<void()> handler;
    };

    explicit FeedbackScreenshotReporter(Services services);
    ~FeedbackScreenshotReporter() override;

    // FeedbackReporter
    void activate(const std::string& appKey, const std::string& ingestKey) override;

    void offer(Trigger trigger);
    // "Tell us": the banner goes and the composer opens on an idea with the
    // picture taken at offer time (an open composer is only raised).
    void act();
    // The banner goes without the composer ("user" or "timed out").
    void dismiss(const std::string& reason);

    const Phase& phase() const { return phase_; }
    const std::optional<std::string>& snapshot() const { return snapshot_; }
    // Monotonic seconds of the last accepted offer (-infinity: none yet).
    double lastOfferedAt() const { return lastOfferedAt_; }
    bool envMuted() const { return envMuted_; }
    static bool muted(const std::vector<std::string>& arguments, const EnvMap& environment);
    static bool testOffer(const std::vector<std::string>& arguments, const EnvMap& environment);
    // "-FeedbackQAOffer" and "-FeedbackQAMute": launch arguments for the reporter alone.
    static bool isLaunchSwitch(const std::string& argument);

    FeedbackScreenshotWatcher& watcher() { return watcher_; }
    FeedbackBannerPanel& panel() { return panel_; }

private:
    void armDismiss(double seconds);
    bool appActive() const;

    Services services_;
    const bool envMuted_;
    Phase phase_;
    std::optional<std::string> snapshot_;
    double lastOfferedAt_;
    MainQueue::Timer dismissTask_;
    MainQueue::Timer testOffer_;
    // When one of our windows was last seen in front (GNOME Shell's capture
    // takes the focus without a process of its own).
    double lastActiveAt_;
    std::vector<sigc::connection> activity_;
    FeedbackBannerPanel panel_;
    FeedbackScreenshotWatcher watcher_;
};

}  // namespace orlen
