#pragma once
// The process entry: the tool dispatch, with everything else in libraries it
// loads when a run needs them. A tool run ends before the system library (the
// launch gate, the keyring, the network and Unicode libraries) is loaded,
// unless its row needs it, and before the windowed application's library
// (GTK, WebKit) is loaded at all.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

// The program's main() sees this header alone: the services stay declared.
struct EntryServices;

struct OrlenMain {
    static int main(int argc, char** argv);
    // The install folder this program runs from (the folder above bin/).
    static std::filesystem::path bundlePath();
    // The folder of the base library this process loaded (normally
    // <install>/lib/orlen-player), where the other libraries sit beside it.
    static std::filesystem::path libraryFolder();
    // The windowed application's library: liborlen-app.so in libraryFolder().
    static std::filesystem::path applicationLibrary();
    // The entry point the application's library exports.
    static constexpr const char* applicationEntry = "orlen_app_run";
    // The menu kit's runs, which the application's library carries.
    static constexpr const char* menuKitEntry = "orlen_app_menu_kit_cli";
    // Loads the application's library (no toolkit is started) and hands
    // `args` to the menu kit's runs: their status, or nullopt when they do not
    // apply; 70 when the library cannot be loaded.
    static std::optional<int> runMenuKitTool(const std::vector<std::string>& args);
    // The off-screen pictures' runs, which need the toolkit: the wizard's
    // snapshot ("--snapshot-wizard <folder>") and the off-screen renderer's
    // self-test ("--selftest-offscreen-shot"); `flag` names the one to run.
    static constexpr const char* offscreenEntry = "orlen_app_offscreen_tool";
    static int runOffscreenTool(const std::string& flag, const std::vector<std::string>& args,
                                EntryServices& services);
    // The jump palette's row ids for a fresh navigation state, read through
    // the application's library (no toolkit is started); empty with the
    // reason in `why` when the library cannot be loaded.
    static constexpr const char* paletteEntry = "orlen_app_palette_row_ids";
    static std::vector<std::string> paletteRowIDs(std::string& why, EntryServices& services);
    // Loads the application's library and collects the lines its entry `name`
    // hands back; none with the reason in `why` when the library or the entry
    // cannot be found.
    static std::optional<std::vector<std::string>> applicationLines(const char* name, std::string& why,
                                                                    EntryServices& services);
    // Loads the application's library and runs the application with `args`
    // over the run's `services`; 70 with a line on standard error when the
    // library cannot be loaded.
    static int runApplication(std::vector<std::string> args, EntryServices& services);

    // The system library: liborlen-system.so in libraryFolder(), what
    // the base needs from curl, ICU, libsecret, SQLite, X11 and udev.
    static std::filesystem::path systemLibrary();
    // Its entries: a launch the gate may hold (the gate, the test-instance
    // shield, the keyring, the tool dispatch, then the window); a windowed
    // launch no tool row took (the keyring, then the window); and the tool
    // rows it carries, given their flag and its arguments.
    static constexpr const char* systemLaunchEntry = "orlen_system_launch";
    static constexpr const char* systemWindowEntry = "orlen_system_window";
    static constexpr const char* systemToolEntry = "orlen_system_tool";
    // Loads the system library and calls its entry `name` with `args` and
    // the run's `services`; 70 with a line on standard error when either
    // cannot be found.
    static int callSystemLibrary(const char* name, std::vector<std::string> args, EntryServices& services);
    // Runs the system library's tool row: `args` is the flag, then its arguments.
    static int runSystemTool(std::vector<std::string> args, EntryServices& services);
};

}  // namespace orlen
