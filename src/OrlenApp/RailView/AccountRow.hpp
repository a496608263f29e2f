#pragma once
// The account row at the foot of the wide sidebar: who is signed in to the
// Marivone account, as a button that opens the application menu (sign-in while
// signed out, Settings, keyboard shortcuts, the two remotes, clamshell mode,
// updates and About). It starts signed out without reading the account, reads
// it when it comes on screen (recording the titles it offers) and again on
// every "MarivoneAccountDidChange"; the menu's entries follow each reading.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "MediaShell/Palette.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "Platform/NotificationCenter.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

namespace orlen {

class OActionMenu;

class AccountRow : public Gtk::Box {
public:
    static constexpr const char* tooltip = "Settings, the remotes, clamshell mode and updates";
    static constexpr const char* siriRemoteScene = "siri-remote-wizard";
    static constexpr const char* clamshellScene = "clamshell-wizard";

    // What the entries do. `signIn` and `checkForUpdates` come from the
    // account client and the updater; while one is missing its entry tells
    // `notBuilt` what is not part of this build.
    struct Actions {
        std::function<void()> signIn;
        std::function<void()> checkForUpdates;
        // Opens the Settings window with the section to select ("keyboard",
        // "remote") or none, leaving the window's own choice.
        std::function<void(std::optional<std::string> section)> openSettings;
        std::function<void(const std::string& sceneID)> openWindow;
        std::function<void()> about;
        std::function<void(const std::string& what)> notBuilt;
    };

    struct Parts {
        AccountRowReader reader;
        NotificationCenter& center;
        AccountMenuRecord& record;
        Actions actions;
        // The menu's popup goes through it.
        qx::QXPopupPresenter& popups;
    };

    AccountRow(Parts parts, const Palette& palette);
    ~AccountRow() override;

    const AccountRowState& state() const { return state_; }
    // The entries for the state read last, in order.
    std::vector<AccountMenu::Entry> entries() const;
    OActionMenu& button() { return *button_; }
    // Reads the account again now.
    void reread();

private:
    class Label;
    void run(const std::string& what, const std::function<void()>& action) const;

    Parts parts_;
    Palette palette_;
    AccountRowState state_;
    Label* label_ = nullptr;
    OActionMenu* button_ = nullptr;
    NotificationCenter::Token changed_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
