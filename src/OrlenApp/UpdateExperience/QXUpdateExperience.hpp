#pragma once
// What ties the updater to what the user sees. Once adopted it keeps an
// in-use reading current (the updater holds an unattended install for the
// card while somebody is using the application), shows the pending-update
// card when the updater holds a staged update for the user, shows the
// just-updated toast after a relaunch into a new version, installs a staged
// update as the application quits, and may add "Check for Updates…" and the
// "Software Update" submenu to the application menu.
//
// The root makes one and adopts it once; only the first adopt has any effect.
// Everything runs on the main thread except the in-use answer the updater
// reads on its queue, which is read under a lock.
//
// The in-use reading: the application is active (one of its windows has the
// focus) → in use; else the first window in list order that counts (not the
// card, visible, not minimised, decorated, not a panel: this toolkit has no
// occlusion state, so a window on screen counts) → in use; else the host's
// extra test; else not in use. It is taken when a window's focus, visibility
// or minimised state changes, when a window asks to close, is added or
// removed, at finish-launching, every 30 s and at adopt.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/paintable.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "Platform/Environment.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace orlen {
class Defaults;
class Timeline;
}  // namespace orlen

namespace qx {

class QXUpdateCardView;
class QXUpdateCardWindow;
class QXUpdateService;
class QXUpdateToastPanel;

class QXUpdateExperience {
public:
    static constexpr const char* kPreviewCard = "QX_UPDATE_PREVIEW_CARD";
    static constexpr const char* kPreviewToast = "QX_UPDATE_PREVIEW_TOAST";
    static constexpr const char* previewVersion = "9.9.9";
    static constexpr double previewCardAfter = 0.8;
    static constexpr double refreshEvery = 30;
    static constexpr const char* passLine = "update experience: every decoy refused, every control accepted";

    struct Parts {
        QXUpdateService& updater;
        // The update flow's installs: the pending update now, in front (an
        // interactive check when none is pending), and as the application quits.
        std::function<void()> installPendingNow;
        std::function<void()> installPendingOnQuitIfAny;
        // The application's standard store (not the updater's own).
        orlen::Defaults& standard;
        // None: no application object (nothing is read, no card has a host).
        Glib::RefPtr<Gtk::Application> application;
        // The just-updated toast; none: the toast is only logged.
        QXUpdateToastPanel* toast = nullptr;
        // The desktop's panels, which never count as use nor host the card.
        std::function<bool(Gtk::Window&)> isPanel;
        std::function<void(const std::string& uri)> openURI;
        // The preview card's delay and the 30 s refresh.
        orlen::Timeline& clock;
        const orlen::EnvMap& environment;
        // The install folder (its bundle.json names the application).
        std::string bundlePath;
        Glib::RefPtr<Gdk::Paintable> icon;
    };

    explicit QXUpdateExperience(Parts parts);
    ~QXUpdateExperience();
    QXUpdateExperience(const QXUpdateExperience&) = delete;
    QXUpdateExperience& operator=(const QXUpdateExperience&) = delete;

    // Wires everything, the first time only. `appName` none: bundleName();
    // `accent` none: the toolkit's accent.
    void adopt(std::optional<std::string> appName, std::optional<std::string> notesURL, std::optional<QXColor> accent,
               std::function<bool()> inUse, bool addMenu);
    bool adopted() const { return adopted_; }
    const std::string& appName() const { return appName_; }
    const std::optional<std::string>& notesURL() const { return notesURL_; }
    QXColor accent() const { return accent_; }
    bool addMenu() const { return addMenu_; }

    // Shows the card for `version` when the hold rules let it (refusals are
    // silent); none once will-terminate has been told. Main thread.
    void presentCard(const std::string& version, bool devPreview);
    void dismissCard();
    // The card on screen, its window and the window it is attached to.
    QXUpdateCardView* card() const;
    QXUpdateCardWindow* cardWindow() const { return cardWindow_.get(); }
    Gtk::Window* cardHost() const { return cardHost_; }

    // bundle.json's "name", else the install folder's name.
    std::string bundleName() const;
    static std::string bundleName(const std::string& bundlePath);

    // With addMenu: the two items into the application menu (the menu bar's
    // first submenu). Nothing without an application or a menu bar.
    void ensureMenu();

    // Takes a new in-use reading (nothing without an application object).
    void takeInUseReading();
    // What the reading would be now.
    bool readInUse() const;
    bool inUseSnapshot() const;
    void setInUseSnapshot(bool inUse);

    // The root's life cycle: finish-launching and will-terminate (from
    // then on no card is put up: a check's answer may still come in the
    // quit's last turns).
    void didFinishLaunching();
    void willTerminate();

    // Whether the card's hold applies: the silent switch off and the
    // updater's deferral hook answering true.
    bool holdApplies() const;
    // The hold rule's equality test: the card was already shown for `version`.
    static bool alreadyShown(const std::optional<std::string>& shown, const std::string& version);

private:
    friend struct QXUpdateExperienceSelftest;

    std::vector<Gtk::Window*> windows() const;
    bool countsAsUse(Gtk::Window& window) const;
    bool eligibleHost(Gtk::Window& window) const;
    bool carriesModal(Gtk::Window& window) const;
    void watch(Gtk::Window* window);
    void armRefresh();
    void showToast(const std::string& version);

    Parts parts_;
    std::string appName_;
    std::optional<std::string> notesURL_;
    QXColor accent_;
    bool adopted_ = false;
    bool ending_ = false;
    std::function<bool()> extraInUse_;
    bool addMenu_ = true;
    mutable std::mutex lock_;
    bool inUseSnapshot_ = true;
    std::unique_ptr<QXUpdateCardView> cardView_;
    std::unique_ptr<QXUpdateCardWindow> cardWindow_;
    Gtk::Window* cardHost_ = nullptr;
    orlen::MainQueue::Timer refreshTimer_;
    orlen::MainQueue::Timer previewTimer_;
    std::vector<sigc::connection> connections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
