#include "AccessHelper/AccessHelperTool.hpp"

#include <cstdio>

#include <glib.h>

#include "AccessHelper/PointerAccessRules.hpp"
#include "AccessHelper/RemoteAccessRules.hpp"

namespace orlen {

namespace {

namespace fs = std::filesystem;

constexpr const char* systemFolders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

AccessHelperTool::Runner AccessHelperTool::systemRunner() {
    return [](const std::vector<std::string>& argv) -> int {
        if (argv.empty()) return -1;
        std::string program;
        for (const char* folder : systemFolders) {
            // A bare name only: a path would leave the system's folders.
            if (argv[0].find('/') != std::string::npos) break;
            const auto candidate = fs::path(folder) / argv[0];
            if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
                program = candidate;
                break;
            }
        }
        if (program.empty()) {
            std::fprintf(stderr, "orlen-access-helper: %s: not found in the system's folders\n", argv[0].c_str());
            return -1;
        }
        std::vector<gchar*> args;
        args.push_back(const_cast<gchar*>(program.c_str()));
        for (size_t i = 1; i < argv.size(); ++i) args.push_back(const_cast<gchar*>(argv[i].c_str()));
        args.push_back(nullptr);
        gchar* environment[] = {const_cast<gchar*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
        gint status = 0;
        GError* error = nullptr;
        if (!g_spawn_sync(nullptr, args.data(), environment, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, nullptr,
                          nullptr, &status, &error)) {
            std::fprintf(stderr, "orlen-access-helper: %s: %s\n", argv[0].c_str(), error->message);
            g_error_free(error);
            return -1;
        }
        if (g_spawn_check_wait_status(status, &error)) return 0;
        // An exit status comes in the exit domain; anything else ended it by a signal.
        const int code = error->domain == G_SPAWN_EXIT_ERROR ? error->code : 128;
        g_error_free(error);
        return code;
    };
}

// A failed step is reported, not fatal: the files are in place, and what the
// step would have done is judged by what the system shows afterwards.
void AccessHelperTool::step(const std::vector<std::string>& argv) const {
    const int status = o_.run(argv);
    if (status != 0 && status != -1) std::fprintf(stderr, "orlen-access-helper: %s failed (%d)\n", argv[0].c_str(), status);
}

int AccessHelperTool::run(const std::vector<std::string>& args) const {
    const bool known = args.size() == 2 && (args[0] == "remote-access" || args[0] == "pointer-access") &&
                       (args[1] == "install" || args[1] == "remove");
    if (!known) {
        std::fputs(usage, stderr);
        return refused;
    }
    const bool install = args[1] == "install";
    return args[0] == "remote-access" ? remoteAccess(install) : pointerAccess(install);
}

int AccessHelperTool::remoteAccess(bool install) const {
    const auto failure = install ? RemoteAccessRules::install(o_.root) : RemoteAccessRules::remove(o_.root);
    if (failure) {
        std::fprintf(stderr, "orlen-access-helper: %s\n", failure->c_str());
        return writeFailed;
    }
    step({"systemd-hwdb", "update"});
    step({"udevadm", "trigger", "--action=change", "--subsystem-match=hidraw", "--subsystem-match=input"});
    std::printf("remote access %s\n", install ? "installed" : "removed");
    return done;
}

int AccessHelperTool::pointerAccess(bool install) const {
    const auto failure = install ? PointerAccessRules::install(o_.root) : PointerAccessRules::remove(o_.root);
    if (failure) {
        std::fprintf(stderr, "orlen-access-helper: %s\n", failure->c_str());
        return writeFailed;
    }
    const auto node = o_.root / "dev/uinput";
    const bool udev = present(o_.root / "run/udev/control");
    if (install) {
        if (!present(node)) step({"modprobe", "uinput"});
        if (!present(node)) {
            std::fputs("orlen-access-helper: this kernel gives no /dev/uinput\n", stderr);
            return noUinput;
        }
        if (!udev) {
            std::fputs("orlen-access-helper: udev is not running (no /run/udev/control)\n", stderr);
            return noUdev;
        }
    }
    // A removed rule takes its tag away at the next change event; without
    // udev there is nothing to tell.
    if (udev) {
        step({"udevadm", "trigger", "--action=change", "--sysname-match=uinput"});
        step({"udevadm", "settle", "--timeout=5"});
    }
    std::printf("pointer access %s\n", install ? "installed" : "removed");
    return done;
}

}  // namespace orlen
