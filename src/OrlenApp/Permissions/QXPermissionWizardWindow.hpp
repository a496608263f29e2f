#pragma once
// The wizard's one window: "<product> Permissions", not resizable, its
// content in a handle (it moves by its background) over an overlay whose
// foot holds the grant card. `present` makes the window the first time and
// only brings it forward after; closing it (the title-bar button or the
// view's own close) hides the card, writes the permission record once and
// drops the window, so the next `present` starts afresh. The window is sized
// to its content: the checklist 580 wide and as tall as it needs, the
// stepper 660 × 700, both kept within the monitor's height less 24. The
// toolkit places top-levels itself; the placer given here (the application's)
// decides where it can. Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "OrlenApp/Permissions/QXGrantCardHost.hpp"
#include "OrlenApp/Permissions/QXPermissionWizardView.hpp"
#include "OrlenApp/Permissions/QXWizardFaceWarmup.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"

namespace Gtk {
class Window;
class Overlay;
}  // namespace Gtk

namespace qx {

class QXPermissionWizardWindow final : public QXGrantCardHost, public QXWindowFit {
public:
    static constexpr const char* notConfiguredLine = "wizard: not opened: configure() has not run";

    struct Services {
        QXPermissionWizard& wizard;
        QXPermissionState& record;
        QXDragCompanion& companion;
        QXWaitTicker& ticker;
        QXWaitTicker& settingsLoop;
        QXChecklistFit& checklistFit;
        PermissionScreen::Services screen;
        std::function<void(const std::string& pane, std::function<void()> then)> openPane{};
        std::function<QXWizardStyle()> style{};
        // Places a new window once it is sized (none: the desktop's choice).
        std::function<void(Gtk::Window&)> place{};
        // The height of the window's monitor, or none (its own reading when empty).
        std::function<std::optional<double>(Gtk::Window&)> monitorHeight{};
        bool dark = false;
        // The appearance when the window is made (none: `dark`).
        std::function<bool()> isDark{};
        // The rows' flights (none: nothing flies).
        QXChecklistFlight* flight = nullptr;
        // Where the checklist demo posts "QXChecklistDemoAct" (none: no demo reaches the view).
        orlen::NotificationCenter* notifications = nullptr;
        // What runs once the application next becomes active after
        // `presentWhenBroughtForward` (none: presenting with focus).
        std::function<void()> broughtForward{};
    };

    explicit QXPermissionWizardWindow(Services services);
    ~QXPermissionWizardWindow() override;

    void present(bool activate);
    // Loads the checklist's text faces ahead of the first present, on idle.
    void warmFaces();
    const QXWizardFaceWarmup& faceWarmup() const { return faces_; }
    // Presents once one of the application's windows next becomes active;
    // at most one such wait at a time.
    void presentWhenBroughtForward();
    bool waitsToBeBroughtForward() const { return !broughtForwardToken_.empty(); }
    void close();
    // QXWindowFit
    void fitWindow(bool checklist) override;
    // Does nothing: the toolkit cannot move a window beside another.
    void stepAsideForSettings(int) {}
    // QXGrantCardHost
    Gtk::Overlay* cardSlot() override { return overlay_; }

    Gtk::Window* window() const { return window_.get(); }
    QXPermissionWizardView* view() const { return view_; }
    int windowsMade() const { return made_; }
    // A view rectangle in window coordinates (none without a window or
    // outside the content), and a picture of it.
    std::optional<Gdk::Rectangle> screenRect(const Gdk::Rectangle& viewRect) const;
    Glib::RefPtr<Gdk::Paintable> snapshot(const Gdk::Rectangle& viewRect) const;

private:
    void windowDidClose();
    QXWizardSize size(bool checklist) const;

    Services s_;
    QXWizardFaceWarmup faces_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Overlay* overlay_ = nullptr;
    QXPermissionWizardView* view_ = nullptr;
    sigc::connection closeObserver_;
    // The wait of `presentWhenBroughtForward`: one watch per window.
    std::vector<sigc::connection> broughtForwardToken_;
    int made_ = 0;
    // Cleared when the window object goes, for answers still queued.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
