#pragma once
// The process entry: the launch gate, the test-instance shield, the tool
// dispatch, then the application. Tool runs end before the windowed
// application's library (GTK, WebKit) is loaded at all.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct OrlenMain {
    static int main(int argc, char** argv);
    // The install folder this program runs from (the folder above bin/).
    static std::filesystem::path bundlePath();
    // The windowed application's library: <install>/lib/orlen-player/liborlen-app.so.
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
    static int runOffscreenTool(const std::string& flag, const std::vector<std::string>& args);
    // The jump palette's row ids for a fresh navigation state, read through
    // the application's library (no toolkit is started); empty with the
    // reason in `why` when the library cannot be loaded.
    static constexpr const char* paletteEntry = "orlen_app_palette_row_ids";
    static std::vector<std::string> paletteRowIDs(std::string& why);
    // Loads the application's library and runs the application with `args`;
    // 70 with a line on standard error when the library cannot be loaded.
    static int runApplication(std::vector<std::string> args);
    // Hands the files and links of `args` to this instance's copy already
    // running on the session bus; true when it took them (this launch then
    // ends), false when there is none or nothing to hand over.
    static bool handOverToRunningCopy(const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& environment);
};

}  // namespace orlen
