#pragma once
// The Settings window's panes as this build has them: the Navigation pane
// (and its "Ready channels" page) over the sidebar's, the pool's and the
// library player's settings, the Keyboard pane over the shortcut store, the
// Watching, Appearance and Sign-ins panes from the makers it is handed, the
// Film matching pane over the TMDB key, the Folders pane (with its Dropbox
// part) over the coordinator it is given, the Usage and diagnostics pane
// over the running diagnostics hub (or the files of the support folder while
// there is none), the Remote pane (its first screen or one group) over the
// remote host, and every other section's pane from the panes it is handed.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "SettingsWindow/FilmMatchingSettingsCompact.hpp"
#include "SettingsWindow/FolderSettingsCompact.hpp"
#include "SettingsWindow/NavigationSettingsCompact.hpp"
#include "SettingsWindow/RemoteSettingsCompact.hpp"
#include "SettingsWindow/SettingsPanes.hpp"

namespace orlen {

class AppPaths;
class Clock;
class DiagnosticsHub;
class KeyRouter;
class ShortcutStore;

class SettingsWindowPanes final : public SettingsPanes {
public:
    struct Parts {
        // The running diagnostics hub, asked as each pane is made; null while
        // diagnostics are off.
        std::function<DiagnosticsHub*()> hub{};
        // The support folder whose diagnostics files a pane reads without a hub.
        const AppPaths& paths;
        // The ICU locale the panes write dates in.
        std::string locale{};
        std::shared_ptr<Clock> clock{};
        // The panes of the other sections.
        SettingsPanes& others;
        // The shortcuts the Keyboard pane edits, and the key path its recorder
        // listens on (asked as the pane is made).
        ShortcutStore& shortcuts;
        std::function<KeyRouter&()> keys{};
        // What the Navigation pane drives.
        NavigationSettingsCompact::Services navigation;
        // Makes the Watching pane ("shows") in the context given.
        std::function<Gtk::Widget*(const SettingsContext&)> watching{};
        // Make the Appearance and Sign-ins panes in the context given; an
        // empty one leaves its section to `others`.
        std::function<Gtk::Widget*(const SettingsContext&)> appearance = {};
        std::function<Gtk::Widget*(const SettingsContext&)> signIns = {};
        // What the Film matching and Folders panes work with, over the
        // coordinator the window hands them; empty: the other panes' maker
        // makes them.
        std::function<FilmMatchingSettingsCompact::Services(MeshCoordinator&)> film = {};
        std::function<FolderSettingsCompact::Services(MeshCoordinator&)> folders = {};
        // What the Remote pane drives, asked as each pane is made; empty: the
        // other panes' maker makes it.
        std::function<RemoteSettingsCompact::Services()> remote = {};
    };

    explicit SettingsWindowPanes(Parts parts) : parts_(std::move(parts)) {}

    Gtk::Widget* make(const SettingsPanePlan& plan, const std::string& name, const SettingsContext& context,
                      MeshCoordinator& mesh, const More& more) override;

private:
    Parts parts_;
};

}  // namespace orlen
