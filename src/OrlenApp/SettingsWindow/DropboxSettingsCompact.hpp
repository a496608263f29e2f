#pragma once
// The Dropbox part of the Folders pane: the account row (sign in, sign out,
// or rclone's remote), the sign-in problem, the app key row, and either a
// help line or the chosen Dropbox folders with their listing state, the add
// row (its picker of the account's folders not chosen yet), the status row
// and the listing problem.
//
// It owns no setting: everything it shows is published by the sign-in, the
// Dropbox source and the Dropbox music library, and every control calls one
// of their operations. Its own state (the add controls open, the pick, the
// typed app key and whether one was stored from here) lasts as long as the
// pane. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/NextTurnRedraw.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "SettingsWindow/StatusDot.hpp"

namespace orlen {

class DropboxAuth;
class DropboxMusic;
class DropboxSource;
class RenderSample;

class DropboxSettingsCompact : public Gtk::Box {
public:
    struct Copy {
        static constexpr const char* account = "Account";
        static constexpr const char* signIn = "Sign in to Dropbox\u2026";
        static constexpr const char* signingIn = "Signing in\u2026";
        static constexpr const char* signOut = "Sign out";
        static constexpr const char* signedIn = "Signed in";
        static constexpr const char* controlToken = "native rail, control token";
        static constexpr const char* sampleEmail = "sample@example.com";
        static constexpr const char* rcloneAccount = "Streaming through this computer's rclone remote";
        static constexpr const char* rcloneTooltip = "Optional on this computer: rclone already carries the stream.";
        static constexpr const char* browserTooltip =
            "One sign-in, in your browser; the token stays in this computer's keyring.";
        static constexpr const char* appKey = "App key";
        static constexpr const char* appKeyTooltip =
            "The short public App key from your app at www.dropbox.com/developers/apps, not the app secret.";
        static constexpr const char* stored = "Stored. Now sign in.";
        static constexpr const char* signInHelp =
            "Sign in and Orlen streams your Dropbox folders straight from Dropbox; nothing is downloaded to this "
            "computer.";
        static constexpr const char* needsRclone =
            "Needs rclone on this computer (sudo apt install rclone, then rclone config). Nothing is downloaded "
            "either way.";
        static constexpr const char* listing = "Listing\u2026";
        static constexpr const char* notListed = "not listed yet";
        static constexpr const char* remove = "Remove";
        static constexpr const char* addFolder = "Add a Dropbox folder\u2026";
        static constexpr const char* listAgain = "List again";
        static constexpr const char* readTags = "Read tags again";
        static constexpr const char* readTagsTooltip =
            "Reads album names and covers from the tracks' own tags again. Covers are kept.";
        static constexpr const char* pickerLabel = "Dropbox folder";
        static constexpr const char* choose = "Choose a folder\u2026";
        static constexpr const char* add = "Add";
        static constexpr const char* cancel = "Cancel";
        static constexpr const char* status = "Status";
        static constexpr const char* statusTooltip =
            "Films, home video and music in these folders play straight from Dropbox; nothing is downloaded to "
            "this computer. ";
        static constexpr const char* noFolders = "No Dropbox folders yet.";
        static constexpr const char* listedIdle = "Listed; the stream starts when a Dropbox item opens, or List again.";

        // What the status line is made of.
        struct Status {
            bool streaming = false;
            std::size_t folders = 0;
            bool scanning = false;
            // The label of the folder being listed, if one is named.
            std::optional<std::string> scanningFolder{};
            // The listed entries, and how many of them are exactly "video".
            std::size_t entries = 0;
            std::size_t videos = 0;
            int musicTotal = 0;
            int musicTagged = 0;
        };
        static std::string statusLine(const Status& status);
        // The status row's tooltip: the fixed sentence, then "Listed <date>;
        // refreshed daily." when a listing date is known (seconds since 1970,
        // written in `locale` with the medium date and short time styles).
        static std::string statusTooltipFor(const std::optional<double>& lastScan, const std::string& locale);
        // The picker's options: "Choose a folder…" (value empty), then every
        // choice not already chosen, in the choices' order.
        static std::vector<std::pair<std::string, std::string>> pickerOptions(const std::vector<std::string>& choices,
                                                                              const std::vector<std::string>& folders);
        // `folders` without any entry equal to `folder`, the rest in order.
        static std::vector<std::string> without(const std::vector<std::string>& folders, const std::string& folder);
    };

    struct Services {
        DropboxAuth& auth;
        DropboxSource& source;
        DropboxMusic& music;
        // The installed rclone, or none; asked at each redraw.
        std::function<std::optional<std::string>()> rclone;
        // The app key row shows whatever the sign-in says ("ORLEN_VERIFY_NOKEY" is "1").
        bool keyRowForced = false;
        // A control token file supplies the sign-in ("ORLEN_DROPBOX_TOKEN_FILE").
        bool controlToken = false;
        // The ICU locale of the listing date.
        std::string locale = "en_US";
        // The review renders' samples; null outside them.
        const RenderSample* sample = nullptr;
    };

    DropboxSettingsCompact(const SettingsContext& context, Services services);
    ~DropboxSettingsCompact() override;

    // Shows what the three objects publish now.
    void refresh();

    // The controls' actions.
    void saveAppKey();
    void openAdd();
    void choose(const std::string& folder) { pick_ = folder; }
    void add();
    void cancelAdd();
    void removeFolder(const std::string& folder);

    // The pane's own state.
    bool adding() const { return adding_; }
    const std::string& pick() const { return pick_; }
    bool appKeySaved() const { return appKeySaved_; }
    std::string statusLine() const;
    std::string statusTooltip() const;

    // What it shows.
    Gtk::Widget& accountRow() { return *accountRow_; }
    Gtk::Label& accountText() { return accountText_; }
    Gtk::Button& signInButton() { return signIn_; }
    Gtk::Button& signOutButton() { return signOut_; }
    SettingsValue& rcloneRow() { return *rcloneRow_; }
    Gtk::Label& signInProblem() { return signInProblem_; }
    Gtk::Widget& appKeyRow() { return *appKeyRow_; }
    Gtk::Entry& appKeyField() { return appKeyField_; }
    Gtk::Button& appKeySave() { return appKeySave_; }
    Gtk::Widget& storedNote() { return stored_; }
    // The folder part as last built.
    Gtk::Box& folderPart() { return folderPart_; }
    // The help line when the folder part is one, else null.
    Gtk::Label* help() { return help_; }
    // The folder rows' state texts, in order.
    const std::vector<std::string>& folderStates() const { return folderStates_; }
    const std::vector<std::string>& folderLabels() const { return folderLabels_; }
    // The picker's options as last built (empty while the add controls are closed).
    const std::vector<std::pair<std::string, std::string>>& options() const { return options_; }
    StatusDot* statusDot() { return dot_; }
    Gtk::Label* listingProblem() { return listingProblem_; }

private:
    void buildFolderPart();
    Gtk::Widget* folderRow(const std::string& folder, std::size_t place);
    Gtk::Widget* addRow();
    Gtk::Widget* statusRow();
    bool rcloneShown() const;

    const SettingsContext context_;
    Services services_;
    bool adding_ = false;
    std::string pick_;
    bool appKeySaved_ = false;

    Gtk::Label accountText_;
    Gtk::Button signIn_;
    Gtk::Button signOut_;
    SettingsControlRow* accountRow_ = nullptr;
    SettingsValue* rcloneRow_ = nullptr;
    Gtk::Label signInProblem_;
    Gtk::Entry appKeyField_;
    Gtk::Button appKeySave_;
    Gtk::Box stored_;
    SettingsControlRow* appKeyRow_ = nullptr;
    Gtk::Box folderPart_;
    Gtk::Label* help_ = nullptr;
    std::vector<std::string> folderStates_;
    std::vector<std::string> folderLabels_;
    std::vector<std::pair<std::string, std::string>> options_;
    StatusDot* dot_ = nullptr;
    Gtk::Label* listingProblem_ = nullptr;
    std::vector<sigc::connection> observed_;
    NextTurnRedraw later_{[this] { refresh(); }};
};

}  // namespace orlen
