#include "AccessHelper/AccessHelperTool.hpp"

#include <cstdio>

#include <glib.h>

#include "AccessHelper/RemoteAccessRules.hpp"

namespace orlen {

namespace {

constexpr const char* usage = "usage: orlen-access-helper remote-access install|remove\n";

// Runs a fixed system command; a failure is reported, not fatal: the files are in place.
void runFixed(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                      nullptr, nullptr, &status, &error)) {
        std::fprintf(stderr, "orlen-access-helper: %s: %s\n", argv[0], error->message);
        g_error_free(error);
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
        std::fprintf(stderr, "orlen-access-helper: %s failed\n", argv[0]);
    }
}

}  // namespace

int AccessHelperTool::run(const std::vector<std::string>& args) {
    if (args.size() != 2 || args[0] != "remote-access" || (args[1] != "install" && args[1] != "remove")) {
        std::fputs(usage, stderr);
        return 2;
    }
    const bool install = args[1] == "install";
    const auto failure = install ? RemoteAccessRules::install("/") : RemoteAccessRules::remove("/");
    if (failure) {
        std::fprintf(stderr, "orlen-access-helper: %s\n", failure->c_str());
        return 1;
    }
    runFixed({"systemd-hwdb", "update"});
    runFixed({"udevadm", "trigger", "--action=change", "--subsystem-match=hidraw", "--subsystem-match=input"});
    std::printf("remote access %s\n", install ? "installed" : "removed");
    return 0;
}

}  // namespace orlen
