#pragma once
// The stepper's screen for one permission: "Step i of n", the hero when the
// permission has one, then in a scroller the header (the brand's mark, the
// title, the "Granted" or "Optional" badge, the benefit), the bullets, the
// boundary callout (and the pointer's scope note when the host gives one),
// and, until the grant arrives, the old-copies notice, the guidance or the
// repair callout and the stale-row hint; at its foot the primary button
// (Allow, Checking access… with its turning arc, Fix, Continue), Skip, the
// status line with its "Quit and Reopen" link, and the command guide for a
// permission granted by hand.
//
// While the screen waits it counts seconds on its ticker and asks a freshly
// started copy of the application whether the grant is held, backing off
// (3, 6, 12, 24 s, then every 30 s, never after ten minutes); when the copy
// holds it, a quiet restart lets this process see it. Presses are ignored
// while a helper run is on its way, since each run opens a password prompt.
// All the screen's own state (asked, counted seconds, restarting, a check in
// flight) belongs to one permission and starts afresh when `update` brings
// another. Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "OrlenApp/Permissions/QXDragCompanion.hpp"
#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/GrantRoute.hpp"
#include "PermissionKit/QXFreshCopy.hpp"
#include "PermissionKit/QXPermissionScreenRules.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardProduct.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"

namespace Gtk {
class Label;
class Button;
}  // namespace Gtk

namespace qx {

class WaitingArc;

// What counts the waiting seconds: `start` keeps calling `tick` once a
// second until `stop`; a second `start` while running changes nothing. Each
// screen has its own.
class QXWaitTicker {
public:
    virtual ~QXWaitTicker() = default;
    virtual void start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

// The main loop's 1 s timer in the common modes (it also ticks during a drag).
class QXSecondTicker final : public QXWaitTicker {
public:
    static constexpr double interval = 1.0;
    void start(std::function<void()> tick) override;
    void stop() override { timer_.cancel(); }
    bool running() const override { return timer_.active(); }

private:
    orlen::ScopedTimer timer_;
};

class PermissionScreen : public QXBin {
public:
    using FreshAnswer = std::function<void(std::optional<QXFreshCopy::Readings>)>;

    struct Inputs {
        QXWizardBrand brand;
        bool isDark = false;
        QXWizardProduct product{};
        QXPermission permission;
        int index = 0;
        int total = 1;
        bool isGranted = false;
        bool isTickedDead = false;
        // The window-shot tool's overrides.
        bool forcedDidAsk = false;
        bool forcedRelaunched = false;
        bool forcedLegacyNotice = false;
        bool flattenForCapture = false;
        std::function<void()> onSkip{};
        std::function<void()> onContinue{};
        // Shown under the boundary callout (the pointer's scope on this system).
        std::optional<std::string> scopeNote{};
        // The name this copy's desktop entry shows (the old-copies notice).
        std::string displayName{};
        // The privacy services whose old grants the legacy repair cleared.
        std::set<std::string> clearedServices{};
    };

    struct Services {
        // The wizard's store (`PermissionKitSettings::relaunchTried`).
        orlen::Defaults& store;
        QXDragCompanion& companion;
        QXWaitTicker& ticker;
        // The grant route behind a pane, or none.
        std::function<GrantRoute*(const std::string& pane)> route;
        // Opens a pane (the settings refresh) and runs `then` on the main loop.
        std::function<void(const std::string& pane, std::function<void()> then)> openPane;
        // A fresh copy's readings, answered on the main loop; empty while the
        // fresh-copy check is not installed.
        std::function<void(FreshAnswer)> freshProcessGrants;
        // The quiet restart for the outstanding ids; true when this process is about to end.
        std::function<bool(const std::vector<std::string>&, const std::optional<QXFreshCopy::Readings>&)>
            restartOrPresent;
        // Quits and reopens the application.
        std::function<void(bool background)> relaunchApp;
        // The command guide's mark.
        Glib::RefPtr<Gdk::Paintable> icon;
        // How long a press waits for its helper run to begin before presses count again.
        double runStartGrace = QXFreshCopy::killGraceSeconds + 5;
    };

    PermissionScreen(Services services, Inputs inputs);
    ~PermissionScreen() override;

    // New readings or another permission (whose state starts afresh).
    void update(Inputs inputs);
    const Inputs& inputs() const { return in_; }

    // The rules' view of the screen now.
    QXScreenFacts facts() const;
    QXScreenState state() const { return QXPermissionScreenRules::state(facts()); }
    bool isWaiting() const { return QXPermissionScreenRules::isWaiting(facts()); }
    bool showsStaleRowHint() const { return QXPermissionScreenRules::showsStaleRowHint(facts()); }
    bool legacyAffected() const;
    // No settings window lists this application, so there is never a line
    // about one being restarted.
    std::optional<std::string> settingsRestartLine() const { return std::nullopt; }
    std::string primaryLabel() const;
    QXPermissionScreenRules::Status status() const;
    int waitedSeconds() const { return waited_; }
    bool restarting() const { return restarting_; }
    bool freshInFlight() const { return freshInFlight_; }
    int freshChecks() const { return freshChecks_; }
    // A press is ignored now: a helper run is on its way or running.
    bool runInFlight() const;

    // The actions.
    void primaryAction();
    void skip();
    // The status line's link handler: true when it handled `uri`.
    bool openLink(const std::string& uri);
    // One second of the ticker.
    void tick();

    // What shows, for the checks.
    Gtk::Button* primaryButton() const { return primary_; }
    Gtk::Button* skipButton() const { return skip_; }
    Gtk::Label* statusLabel() const { return status_; }
    WaitingArc* arc() const { return arc_; }
    Gtk::Widget* labelRow() const { return labelRow_; }
    const std::string& spokenLabel() const { return spoken_; }
    std::vector<std::string> shownTexts() const;
    int builds() const { return builds_; }

    // The widest of the primary button's labels for `title` in 13.5 pt
    // semibold, rounded up, plus 26.
    static double widestLabelWidth(const std::string& title);
    static constexpr int buttonMinWidth = 230;
    static constexpr int buttonMinHeight = 36;

protected:
    void on_unmap() override;

private:
    GrantRoute* route() const;
    void follow();
    void reset();
    void refresh();
    void build();
    std::string signature() const;
    void tickerFollows();
    void checkFreshProcess();
    std::optional<std::string> plusLine() const;

    Gtk::Widget* stepRow(const QXResolvedBrand& brand);
    Gtk::Widget* scrollContent(const QXResolvedBrand& brand, const QXScreenFacts& f);
    Gtk::Widget* header(const QXResolvedBrand& brand);
    Gtk::Widget* bullets(const QXResolvedBrand& brand);
    Gtk::Widget* boundaryCallout(const QXResolvedBrand& brand);
    Gtk::Widget* legacyNotice(const QXResolvedBrand& brand);
    Gtk::Widget* guidance(const QXResolvedBrand& brand);
    Gtk::Widget* repairCallout(const QXResolvedBrand& brand, const QXScreenFacts& f);
    Gtk::Widget* staleRowHint(const QXResolvedBrand& brand);
    Gtk::Widget* repairStep(const QXResolvedBrand& brand, int number, const std::string& text);
    Gtk::Widget* actions(const QXResolvedBrand& brand, const QXScreenFacts& f);

    Services s_;
    Inputs in_;
    bool didAsk_ = false;
    int waited_ = 0;
    bool restarting_ = false;
    bool freshInFlight_ = false;
    int lastFreshCheck_ = 0;
    int freshChecks_ = 0;
    // Which permission's state this is: answers for an earlier one are dropped.
    int generation_ = 0;
    // A press's request is on its way to the helper (the fresh copy may be asked first).
    bool awaitingRun_ = false;
    orlen::ScopedTimer awaitingRunEnd_;
    sigc::connection routeChanged_, routeWillSet_;
    std::string shown_;
    int builds_ = 0;
    std::string spoken_;
    Gtk::Button* primary_ = nullptr;
    Gtk::Button* skip_ = nullptr;
    Gtk::Label* status_ = nullptr;
    WaitingArc* arc_ = nullptr;
    Gtk::Widget* labelRow_ = nullptr;
    QXLookStyle style_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
