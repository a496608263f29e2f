/*
 * Turns a screenshot trigger into at most one banner at a time and follows it to its end. The
 * watcher calls offer, which takes the picture, shows the panel and arms the timer; the panel's
 * buttons or the timer then lead to act or dismiss. These share phase_ and snapshot_, and an idle
 * phase makes act and dismiss do nothing. activate must run before the watcher reports anything.
 */
#include "Feedback/FeedbackScreenshotReporter.hpp"

#include <algorithm>
#include <limits>

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"
#include "OrlenDiagnostics/FeedbackClient.hpp"

namespace orlen {

namespace {

// Minus infinity makes the time since then infinite: the first offer passes the spacing test, and
// a focus never lost is never recent.
constexpr double neverOffered = -std::numeric_limits<double>::infinity();

bool hasArgument(const std::vector<std::string>& arguments, const std::string& argument) {
    return std::find(arguments.begin(), arguments.end(), argument) != arguments.end();
}

// Other values, such as "true", "0" or an empty one, leave the switch off.
bool exactlyOne(const EnvMap& environment, const std::string& name) {
    auto it = environment.find(name);
    return it != environment.end() && it->second == "1";
}

}  // namespace

bool FeedbackScreenshotReporter::muted(const std::vector<std::string>& arguments, const EnvMap& environment) {
    return exactlyOne(environment, "FEEDBACK_QA_MUTE") || hasArgument(arguments, "-FeedbackQAMute");
}

bool FeedbackScreenshotReporter::testOffer(const std::vector<std::string>& arguments, const EnvMap& environment) {
    return hasArgument(arguments, "-FeedbackQAOffer") || exactlyOne(environment, "FEEDBACK_QA_OFFER");
}

bool FeedbackScreenshotReporter::isLaunchSwitch(const std::string& argument) {
    return argument == "-FeedbackQAOffer" || argument == "-FeedbackQAMute";
}

// The panel and the watcher are built from services_, not from the parameter, which has been moved
// from by then. Their callbacks hold this, so both must stay members.
FeedbackScreenshotReporter::FeedbackScreenshotReporter(Services services)
    : services_(std::move(services)),
      envMuted_(muted(services_.arguments, services_.environment)),
      lastOfferedAt_(neverOffered),
      lastActiveAt_(neverOffered),
      panel_(FeedbackBannerPanel::Services{services_.application,
                                           [this] { return services_.composer.window(); },
                                           services_.mainWindow,
                                           [this] { act(); },
                                           [this] { dismiss("user"); }}),
      watcher_(FeedbackScreenshotWatcher::Services{services_.timeline, [this] { return appActive(); },
                                                   services_.screenshotFolder, services_.bus,
                                                   [this] { offer(Trigger::screenshot); }}) {
    // Our windows' focus, as GNOME Shell's capture leaves it: a window that
    // lost it less than 3 s ago still counts as in front.
    if (services_.application) {
        // Only the loss of focus is timed, since appActive reads a window that is still active
        // directly. The connections are kept for the destructor to cut.
        auto follow = [this](Gtk::Window* window) {
            activity_.push_back(window->property_is_active().signal_changed().connect([this, window] {
                if (!window->is_active()) lastActiveAt_ = services_.timeline->monotonic();
            }));
        };
        // Windows already open are followed here, later ones through the signal.
        for (Gtk::Window* window : services_.application->get_windows()) follow(window);
        activity_.push_back(services_.application->signal_window_added().connect(follow));
    }
}

// Windows and the application can outlive the reporter, and their slots hold this.
FeedbackScreenshotReporter::~FeedbackScreenshotReporter() {
    for (auto& connection : activity_) connection.disconnect();
    dismissTask_.cancel();
    testOffer_.cancel();
}

bool FeedbackScreenshotReporter::appActive() const {
    if (!services_.application) return false;
    for (Gtk::Window* window : services_.application->get_windows())
        if (window->is_active()) return true;
    return services_.timeline->monotonic() - lastActiveAt_ < FeedbackScreenshotWatcher::toolGrace;
}

// Whether this is the first activation must be read before start changes it. A later call renews
// the keys and the rewards copy but makes no second test offer.
void FeedbackScreenshotReporter::activate(const std::string& appKey, const std::string& ingestKey) {
    const bool first = !watcher_.started();
    services_.client.setKeys(appKey, ingestKey);
    watcher_.start();
    services_.client.refreshRewards();
    if (first && testOffer(services_.arguments, services_.environment))
        testOffer_ = services_.timeline->after(testOfferDelay, [this] { offer(Trigger::screenshot); });
}

// A refused offer changes nothing, not even the spacing: after one accepted at 10 s, one at 12 s
// is refused and one at 12.1 s is taken. An offer accepted while a banner is up replaces its
// picture and restarts its time.
void FeedbackScreenshotReporter::offer(Trigger trigger) {
    if (envMuted_) return;
    if (services_.composer.window()) return;
    const double now = services_.timeline->monotonic();
    if (now - lastOfferedAt_ <= offerSpacing) return;
    lastOfferedAt_ = now;
    // The picture first, so the banner is never in it. With no window to
    // anchor to the offer is a notification and comes without a picture.
    Gtk::Window* anchor = panel_.anchorWindow();
    snapshot_ = anchor ? FeedbackWindowSnapshot::capture(anchor) : std::nullopt;
    phase_ = Phase::offer(trigger);
    panel_.show(trigger);
    armDismiss(dismissAfter);
}

// The phase goes idle before the panel hides, so a dismiss arriving in between would stop at its
// own test.
void FeedbackScreenshotReporter::act() {
    if (!phase_.offering) return;
    dismissTask_.cancel();
    phase_ = Phase::idle();
    panel_.hide();
    if (services_.handler) {
        services_.handler();
        return;
    }
    services_.composer.present(FeedbackIntent::idea, std::move(snapshot_));
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    snapshot_.reset();
}

void FeedbackScreenshotReporter::dismiss(const std::string&) {
    if (!phase_.offering) return;
    dismissTask_.cancel();
    phase_ = Phase::idle();
    snapshot_.reset();
    panel_.hide();
}

// Cancelling first lets the latest offer set the end: offers accepted at 0 s and 5 s leave the
// banner up until 13 s.
void FeedbackScreenshotReporter::armDismiss(double seconds) {
    dismissTask_.cancel();
    // The timer dies with the reporter; a cancelled one never runs.
    dismissTask_ = services_.timeline->after(seconds, [this] { dismiss("timed out"); });
}

}  // namespace orlen
