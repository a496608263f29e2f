#pragma once
// The whole content of the wizard window: the screen of its step (the
// checklist or the summary at -1, a permission's screen at 0…n-1, the done
// screen at n), the footer with Back (kept in place, invisible and deaf while
// it does not apply, so the footer never changes height), the brand's ground
// behind everything, and the live readings: every permission is probed when
// the view comes up, on the 1 s ticker, whenever the application's window
// becomes active again (coming back from the password prompt), and four
// times a second while a checklist row is being handled. The permission
// record is written on the first pass and afterwards only on a change.
// Main loop only.
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrlenApp/Permissions/PermissionScreen.hpp"
#include "OrlenApp/Permissions/QXChecklistFlight.hpp"
#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXChecklistRules.hpp"
#include "PermissionKit/QXWizardViewRules.hpp"
#include "Platform/NotificationCenter.hpp"

namespace Gtk {
class Box;
class Button;
}  // namespace Gtk

namespace qx {

class ChecklistScreen;

// A main-loop timer in the common modes calling `tick` every `interval` seconds.
class QXIntervalTicker final : public QXWaitTicker {
public:
    explicit QXIntervalTicker(double interval) : interval_(interval) {}
    void start(std::function<void()> tick) override;
    void stop() override { timer_.cancel(); }
    bool running() const override { return timer_.active(); }

private:
    double interval_;
    orlen::ScopedTimer timer_;
};

class QXPermissionWizardView : public QXBin {
public:
    static constexpr double settingsLoopSeconds = 0.25;
    static constexpr double activationClearSeconds = 0.3;
    static constexpr const char* demoActName = "QXChecklistDemoAct";

    struct Inputs {
        QXWizardBrand brand;
        bool dark = false;
        QXWizardProduct product{};
        std::vector<QXPermission> permissions{};
        QXWizardStyle style = QXWizardStyle::checklist;
        std::function<void()> onClose{};
        std::optional<int> initialStep{};
        // The window-shot tool's readings by id (a forced reading wins over the probe).
        std::optional<std::map<std::string, bool>> forcedGrants{};
        std::optional<std::string> forcedInSettings{};
        // The window-shot tool's permission-screen states: waiting for the
        // system after it asked, and the old-copies notice.
        bool forcedDidAsk = false;
        bool forcedLegacyNotice = false;
    };

    struct Services {
        QXDragCompanion& companion;
        // The 1 s refresh and the 0.25 s loop while a row is in progress.
        QXWaitTicker& ticker;
        QXWaitTicker& settingsLoop;
        QXWindowFit& fit;
        QXChecklistFit& checklistFit;
        PermissionScreen::Services screen;
        std::vector<QXChecklistStep> steps{};
        // The permission record for the configured permissions and skip marks.
        std::function<void()> writeRecord{};
        std::function<void(const std::map<std::string, bool>& granted)> skipOutstanding{};
        std::function<void(const std::string& id)> markSkipped{};
        // Opens a pane and runs `then` on the main loop once it is open.
        std::function<void(const std::string& pane, std::function<void()> then)> openPane{};
        // The row's flights (none: nothing flies) and a picture of part of the
        // window's content (none outside it).
        QXChecklistFlight* flight = nullptr;
        std::function<Glib::RefPtr<Gdk::Paintable>(const QXRect& rect)> picture{};
        // Where the checklist demo posts "QXChecklistDemoAct" with a
        // permission id as its object (none: the demo cannot act).
        orlen::NotificationCenter* notifications = nullptr;
    };

    QXPermissionWizardView(Services services, Inputs inputs);
    ~QXPermissionWizardView() override;

    // One refresh pass.
    void refresh();
    // The application's window became active again.
    void activated();
    // The checklist's row action for a permission or a step id.
    void checklistAct(const std::string& id);
    // The checklist demo's act: a known permission id in the checklist style only.
    void demoAct(const std::string& id);
    void setStep(int step);
    void back();
    void advance();
    int firstOutstanding() const { return QXWizardViewRules::firstOutstanding(in_.permissions, granted_); }

    int step() const { return step_; }
    QXWizardScreen screen() const { return QXWizardViewRules::screen(in_.style, step_, count()); }
    Gtk::Widget* screenWidget() const { return screen_; }
    const std::map<std::string, bool>& granted() const { return granted_; }
    const std::map<std::string, bool>& tickedDead() const { return tickedDead_; }
    const std::optional<std::string>& inSettingsID() const { return inSettingsID_; }
    bool footerShown() const;
    bool backShown() const;
    Gtk::Button* backButton() const { return back_; }
    int refreshes() const { return refreshes_; }
    // The content height a checklist of these permissions and steps needs.
    double checklistHeight() const;
    static double checklistHeight(const QXWizardProduct& product, const std::vector<QXPermission>& permissions,
                                  const std::vector<QXChecklistStep>& steps, const QXChecklistFit& fit);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;
    void on_unmap() override;

private:
    int count() const { return static_cast<int>(in_.permissions.size()); }
    void show();
    void settingsLoopFollows();
    QXChecklistState checklistState() const;
    const QXPermission* permission(const std::string& id) const;
    // The permission's request, unless its pane was swapped for the remote's
    // (the pointer is trusted while listening is denied).
    void request(const QXPermission& p) const;
    // The row's frame in the window while the checklist shows it.
    std::optional<QXRect> rowFrame(const std::string& id) const;

    Services s_;
    Inputs in_;
    int step_ = -1;
    std::optional<int> shownStep_;
    std::map<std::string, bool> granted_, tickedDead_;
    bool everRefreshed_ = false;
    std::optional<std::string> inSettingsID_;
    std::set<std::string> requested_;
    int refreshes_ = 0;
    Gtk::Box* column_ = nullptr;
    Gtk::Widget* screen_ = nullptr;
    Gtk::Box* footer_ = nullptr;
    Gtk::Widget* divider_ = nullptr;
    Gtk::Button* back_ = nullptr;
    QXLookStyle style_;
    orlen::ScopedTimer clearTimer_;
    std::vector<sigc::connection> activeWatch_;
    orlen::NotificationCenter::Token demoWatch_;
};

}  // namespace qx
