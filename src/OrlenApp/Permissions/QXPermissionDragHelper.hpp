#pragma once
// The grant card's controller. While the person grants one of the device
// permissions, the card stands at the foot of the wizard window: the
// application's icon and name, what to do (type the password in the prompt,
// or, with no prompt, run the command), the command tile, and the grant
// route's progress. When the grant arrives the card shows the confirmation
// for a moment and goes away.
//
// One instance, made by whoever owns the wizard window, holds at most one
// card, one model and one loop. `present` keeps a card already standing for
// the same pane unless it upgrades "no prompt" to "type your password". The
// loop puts the card into the host's slot when there is one and asks the
// probe; the first showing may hand the card's frame and picture to a flying
// animation, which reveals the card when it lands (or the card fades in by
// itself after 0.9 s). Showing the card never takes the keyboard focus; the
// Escape key inside it hides it. Main loop only.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <sigc++/trackable.h>

#include "OrlenApp/Permissions/QXDragHelperModel.hpp"
#include "OrlenApp/Permissions/QXDragYield.hpp"
#include "OrlenApp/Permissions/QXGrantCardHost.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace qx {

class QXDragLook;

// The card's own widget: the look at its hosting size, labelled
// "Allow <pane> for <name>".
class QXDragHelperPanel : public Gtk::Box {
public:
    QXDragHelperPanel(QXDragLook& look, int width, int height, std::function<void()> onEscape);
    QXDragLook& look() { return look_; }

private:
    QXDragLook& look_;
};

class QXPermissionDragHelper : public sigc::trackable {
public:
    using Pane = QXDragPane;
    using Mode = QXDragMode;
    using Style = QXDragStyle;
    using Skin = QXDragSkin;
    // Takes the card's frame (in its window) and its picture (none when it cannot be made).
    using WindowInfo = QXWindowInfo;
    using Arrival = std::function<void(const QXRect&, Glib::RefPtr<Gdk::Texture>)>;

    static constexpr double loopInterval = 0.2;
    static constexpr double confirmSeconds = 1.6;
    static constexpr double fallbackSeconds = 0.9;
    static constexpr double revealSeconds = 0.12;

    struct Setup {
        QXGrantCardHost& host;
        // The user's standard preferences: "QXDragPanelStyle" and the skinned bundle.
        orlen::Defaults& standard;
        // The pane opener (the wizard's settings refresh).
        std::function<void(Pane)> openPane{};
        // The grant routes of the pointer and the remote (either may be absent).
        GrantRoute* pointerRoute = nullptr;
        GrantRoute* remoteRoute = nullptr;
        // This application's display name, bundle identifier and icon.
        std::string appName{};
        std::optional<std::string> bundleID{};
        Glib::RefPtr<Gdk::Paintable> icon{};
        // Going back to the application when the caller names no back action:
        // the wizard's window when it stands, else the main window.
        std::function<Gtk::Window*()> wizardWindow{};
        std::function<Gtk::Window*()> mainWindow{};
        // The drag demo's window list: when given, every tick asks the
        // yield rule over it and writes what it finds to the log.
        std::function<std::vector<WindowInfo>()> windowList{};
    };

    struct Presentation {
        Pane pane = Pane::accessibility;
        Mode mode = Mode::add;
        std::optional<std::string> appName;
        QXAccent accent;
        std::optional<Style> style;
        std::optional<Skin> skin;
        bool openSettings = false;
        std::function<bool()> probe;
        std::function<void()> onBack;
        std::function<void()> onGranted;
        Arrival arrival;
    };

    explicit QXPermissionDragHelper(Setup setup);
    ~QXPermissionDragHelper();
    QXPermissionDragHelper(const QXPermissionDragHelper&) = delete;
    QXPermissionDragHelper& operator=(const QXPermissionDragHelper&) = delete;

    void present(Presentation p);
    // `present` for a pane link: false, and no card, for a link of no card's pane.
    bool present(const std::string& settingsURL, Presentation p);
    void hide();
    void hide(Pane ifFor);
    bool isShowing() const { return panel_ != nullptr; }
    std::optional<Pane> pane() const { return pane_; }
    // "Allow <pane title> for <name>" while a card is shown.
    const std::string& title() const { return title_; }
    void confirmGranted(std::optional<Pane> ifFor);
    void revealAfterArrival();
    // The card's picture and frame while it is on screen and not transparent.
    std::optional<std::pair<Glib::RefPtr<Gdk::Texture>, QXRect>> departure();
    static Glib::RefPtr<Gdk::Texture> picture(QXDragHelperPanel& panel);

    // The state, for the loop's callers and the checks.
    QXDragHelperModel* model() { return model_.get(); }
    QXDragHelperPanel* panel() { return panel_.get(); }
    bool confirming() const { return confirming_; }
    bool onScreen() const;
    Style style() const { return style_; }
    int ticks() const { return ticks_; }
    int arrivalGeneration() const { return arrivalGeneration_; }
    // One turn of the loop: puts the card into the host's slot, asks the probe.
    void tick();

    // Opens the pane (through the setup's opener), remembers it and runs `then` at once.
    void openPane(Pane pane, std::function<void()> then);
    std::optional<Pane> lastOpenedPane() const { return lastOpenedPane_; }
    // Presents the wizard's window, else the main window.
    void returnToApp();
    // The name shown for the setup's application.
    std::string bundleDisplayName() const;
    // The name shown for a file: a regular desktop entry's Name=, a ".app"
    // folder without its extension, anything else its last component.
    static std::string displayName(const std::filesystem::path& item);

    // The X server's client windows front to back (empty off X11).
    static std::vector<WindowInfo> onScreenWindows();
    // No settings application is followed and no process holds secure input here.
    static std::optional<int> settingsPID() { return std::nullopt; }
    static std::optional<int> secureInputPID() { return std::nullopt; }
    static std::optional<std::string> yieldReason(const std::vector<WindowInfo>& windows, std::optional<int> settingsPID,
                                                  int ownPID, std::optional<int> secureInputPID) {
        return QXDragYield::yieldReason(windows, settingsPID, ownPID, secureInputPID);
    }
    static const std::set<std::string>& authOwnerNames() { return QXDragYield::authOwnerNames(); }
    // The last reason the loop logged, if it still holds.
    const std::optional<std::string>& lastYieldReason() const { return lastYieldReason_; }

    // Placement under a settings window, kept whole for the self-test.
    // `under` and `visible` in screen coordinates, y upward.
    static constexpr double sidebarWidth = 222;
    static QXRect place(double height, const QXRect& under, const QXRect& visible, std::optional<double> width,
                        double sidebar = sidebarWidth);
    static bool sameFrame(const QXRect& a, const QXRect& b);
    // No window of the desktop's settings is followed here: always none.
    static std::optional<QXRect> settingsWindowFrame() { return std::nullopt; }

private:
    void show();
    void landArrival(int generation);
    void fadeIn();
    GrantRoute* routeFor(Pane pane) const;
    void mirror(GrantRoute& route);
    void noteYield();

    Setup s_;
    std::unique_ptr<QXDragLook> look_;
    std::unique_ptr<QXDragHelperPanel> panel_;
    std::shared_ptr<QXDragHelperModel> model_;
    std::optional<Pane> pane_;
    std::string title_;
    std::function<bool()> probe_;
    std::function<void()> onGranted_;
    std::optional<Pane> lastOpenedPane_;
    std::optional<std::string> lastYieldReason_;
    std::optional<gint64> yieldedAt_;
    int ticks_ = 0;
    bool confirming_ = false;
    Style style_ = Style::glass;
    Arrival pendingArrival_;
    Arrival landingArrival_;
    int arrivalGeneration_ = 0;
    guint landingTick_ = 0;
    sigc::connection landingPaint_;  // the landing frame's end, while awaited
    guint fadeTick_ = 0;
    orlen::ScopedTimer timer_;
    orlen::ScopedTimer fallback_;
    orlen::ScopedTimer confirm_;
    sigc::connection routeChanged_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
