#pragma once
// The Settings pane of "Folders": the folders the household library indexes
// and shares (each with "Stop sharing"), the picker that adds more, the
// Dropbox part, and how many of the library's own files still have no real
// title, with the way to their list. It keeps nothing of its own: the roots
// are the coordinator's, redrawn as it publishes a change; the count is read
// each time the pane is redrawn. Main thread only.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtkmm/button.h>

#include "Settings/DensityForm.hpp"
#include "SettingsWindow/DropboxSettingsCompact.hpp"
#include "SettingsWindow/NextTurnRedraw.hpp"

namespace orlen {

class DSection;
class MeshCoordinator;
class SettingsValue;

class FolderSettingsCompact : public DensityForm {
public:
    struct Copy {
        static constexpr const char* shared = "Folders you share";
        static constexpr const char* dropbox = "Dropbox";
        static constexpr const char* unnamedSection = "Files we could not name";
        static constexpr const char* folders = "Folders";
        static constexpr const char* none = "None yet. Add one and your library fills in.";
        static constexpr const char* stopSharing = "Stop sharing";
        static constexpr const char* addFolder = "Add a folder\u2026";
        static constexpr const char* help =
            "Orlen reads what is in these folders and offers it to your family. Nothing is copied, moved, or changed.";
        static constexpr const char* unnamed = "Unnamed";
        static constexpr const char* showList = "Show the list";

        // `path` with the home folder written "~" ("~/Movies"); a path outside it in full.
        static std::string abbreviated(const std::string& path, const std::filesystem::path& home);
        // "None. Every film and album has a name and a picture." for 0, else
        // "<n> file" or "<n> files" and " without a real title; they still play.".
        static std::string unnamedValue(int count);
    };

    struct Services {
        // The library's shared folders, their removal and the picker that adds more.
        MeshCoordinator& mesh;
        // The coordinator saves the roots and indexes them again.
        std::function<void()> rescan;
        std::function<void()> addFolder;
        // The own library's items that still need a name or artwork, read at each redraw.
        std::function<int()> attentionCount;
        // Opens the list of them; empty: "Show the list" does nothing.
        std::function<void()> openAttention;
        // The user's home folder, written "~".
        std::filesystem::path home;
        // What the Dropbox part shows and drives.
        DropboxSettingsCompact::Services dropbox;
    };

    FolderSettingsCompact(const SettingsContext& context, Services services);
    ~FolderSettingsCompact() override;

    // Shows the coordinator's roots and the count as they are now.
    void refresh();
    // Removes every root equal to `path` and reads the library again.
    void stopSharing(const std::string& path);

    // The root rows' labels as last built ("Folders" alone when there are none).
    const std::vector<std::string>& rootLabels() const { return rootLabels_; }
    DropboxSettingsCompact& dropbox() { return *dropbox_; }
    SettingsValue& unnamedRow() { return *unnamed_; }
    Gtk::Button& showList() { return showList_; }
    Gtk::Button& addButton() { return *add_; }

private:

    const SettingsContext context_;
    Services services_;
    // Holds the "Folders you share" section, made again at each redraw (one grouped row per folder).
    Gtk::Box shared_;
    Gtk::Button* add_ = nullptr;
    std::vector<std::string> rootLabels_;
    DropboxSettingsCompact* dropbox_ = nullptr;
    SettingsValue* unnamed_ = nullptr;
    Gtk::Button showList_;
    sigc::connection observed_;
    NextTurnRedraw later_{[this] { refresh(); }};
};

}  // namespace orlen
