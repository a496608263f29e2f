#pragma once
// The process entry: the launch gate, the test-instance shield, the tool
// dispatch, then the application. Tool runs end before the windowed
// application's library (GTK, WebKit) is loaded at all.
#include <filesystem>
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
    // Loads the application's library and runs the application with `args`;
    // 70 with a line on standard error when the library cannot be loaded.
    static int runApplication(std::vector<std::string> args);
};

}  // namespace orlen
