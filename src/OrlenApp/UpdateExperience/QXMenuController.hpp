#pragma once
// The one object behind the update menus (the root makes it and hands it to
// the menu bar and to the update experience): the actions of the "Software
// Update" submenu and of "Check for Updates…", the host's Help targets with
// the actions that open them, and a status item retitled with the updater's
// status lines.
//
// The switches' actions are stateful booleans whose states are only a copy of
// the preference store: every toggle writes the store, and every change of
// the store (this process's, or another's write of its file, which the
// controller watches for) sets the states again from what it reads now.
//
// When made, it wraps the updater's status hook (which must not have started
// yet): the hook before it is called with each line first; then, on a later
// turn of the main loop, an attached status item reads "Updates: on · " +
// the line. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <giomm/actionmap.h>
#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <sigc++/trackable.h>

#include "Platform/Defaults.hpp"
#include "UpdateExperience/QXUpdateSwitches.hpp"

namespace orlen {
class FolderMonitor;
}

namespace qx {

class QXUpdateService;

class QXMenuController : public sigc::trackable {
public:
    // The host's Help targets; none where it names none.
    struct HelpTargets {
        std::optional<std::string> website;
        std::optional<std::string> releaseNotes;
        std::optional<std::string> supportEmail;
        // The product name in the support mail's subject.
        std::string appName;
    };

    struct Parts {
        QXUpdateService& updater;
        // Opens a link or a mail address with the desktop's default handler.
        std::function<void(const std::string& uri)> openURI;
        // The Help targets as the host has them now, read each time one
        // opens; empty: none.
        std::function<HelpTargets()> helpTargets;
    };

    explicit QXMenuController(Parts parts);
    ~QXMenuController();
    QXMenuController(const QXMenuController&) = delete;
    QXMenuController& operator=(const QXMenuController&) = delete;

    // The Help targets in force.
    HelpTargets helpTargets() const;

    // Whether the updater has a feed to update from. Without one the switch
    // actions are disabled (they would govern nothing).
    bool hasFeed() const;

    // Adds the menus' actions to `actions` (the application's); they go again
    // with the controller.
    void installActions(const Glib::RefPtr<Gio::ActionMap>& actions);
    // The switch's action, once installed.
    Glib::RefPtr<Gio::SimpleAction> action(QXUpdateSwitch which) const;

    // The status item: item `index` of `menu`, followed while the menu lives.
    void attachStatusItem(const Glib::RefPtr<Gio::Menu>& menu, int index);
    void detachStatusItem();
    static constexpr const char* statusPrefix = "Updates: on \u00b7 ";

    // ---------------------------------------------------------- actions
    void checkNow();
    void updToggleMaster();
    void updToggleCheck();
    void updToggleDownload();
    void updToggleInstall();
    void updToggleSilent();
    // No help book is installed here: the web site.
    void openHelp();
    void openReleaseNotes();
    void openWebsite();
    // "mailto:" + the address + "?subject=" + the query-encoded subject;
    // nothing without an address.
    void contactSupport();
    // Sets every switch's state from the store now.
    void menuNeedsUpdate();

    // appName + " support (v" + version + " (" + build + "))".
    static std::string supportSubject(const std::string& appName, const std::string& version, std::int64_t build);
    // The subject percent-encoded with the characters a link's query may hold.
    static std::string queryEncoded(const std::string& text);
    // Whether `text` is an absolute link with a scheme.
    static bool isValidURL(const std::string& text);

private:
    void toggle(QXUpdateSwitch which);
    void open(const std::optional<std::string>& url);
    void retitleStatus(const std::string& line);
    void watchStoreFile();

    QXUpdateService& updater_;
    orlen::Defaults& store_;
    std::function<void(const std::string&)> openURI_;
    std::function<HelpTargets()> helpTargets_;
    Glib::RefPtr<Gio::ActionMap> actions_;
    std::map<QXUpdateSwitch, Glib::RefPtr<Gio::SimpleAction>> switches_;
    Glib::RefPtr<Gio::SimpleAction> checkNow_;
    GWeakRef statusMenu_;
    int statusIndex_ = -1;
    orlen::Defaults::Token storeToken_;
    std::unique_ptr<orlen::FolderMonitor> fileWatch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qx
