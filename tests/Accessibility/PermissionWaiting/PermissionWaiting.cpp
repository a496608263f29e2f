// The application's permission window for a screen reader's walk, with the
// password prompt stood in for: the permission layer is the application's own
// (the catalogue, the wizard, its window, the grant routes), made as the
// application makes it, except that its routes start PROMPT in place of the
// system's pkexec. The window shows as the remote's "Allow Remote Access…"
// shows it and stays up until the process is asked to end (SIGTERM or
// SIGINT), when the window is closed and everything taken down.
//
//   permission-waiting PROMPT
//
// Exits 77 when the access helper beside this program is not installed as
// the routes demand (root's alone up to "/"): every "Allow" would then stop
// before the prompt, and there would be no waiting to read.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "App/PermissionsBinding.hpp"
#include "PermissionKit/GrantRoute.hpp"
#include "Permissions/PermissionToolWizard.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Process.hpp"

namespace {

struct MainLoop {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    ~MainLoop() { g_main_loop_unref(loop); }
    MainLoop() = default;
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;
};

// A signal's source on the main loop, removed when it goes.
struct SignalWatch {
    guint id;
    SignalWatch(int signal, MainLoop& loop)
        : id(g_unix_signal_add(
              signal,
              [](gpointer data) -> gboolean {
                  g_main_loop_quit(static_cast<GMainLoop*>(data));
                  return G_SOURCE_CONTINUE;
              },
              loop.loop)) {}
    ~SignalWatch() { g_source_remove(id); }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orlen;
    if (argc != 2 || !std::filesystem::path(argv[1]).is_absolute()) {
        std::cerr << "usage: permission-waiting PROMPT (an absolute path)\n";
        return 2;
    }
    if (!gtk_init_check()) {
        std::cerr << "permission-waiting: no display\n";
        return 2;
    }
    Gtk::init_gtkmm_internals();

    MainLoop loop;
    const EnvMap environment = Environment::current();
    PermissionWizardHost::Hooks hooks{[&loop] { g_main_loop_quit(loop.loop); },
                                      [] { return std::optional<std::string>(); }};
    auto setup = PermissionsBinding::Setup::system(environment, Process::launchArguments(), nullptr, std::move(hooks));
    setup.pkexec = argv[1];
    // Named as an installed copy: a copy run from a build folder is a tool
    // run, whose requests never ask for anything.
    setup.identity.bundlePath = "/usr/bin/orlen-player";
    const auto helper = PermissionToolWizard::accessHelperOf(setup.identity);
    if (!qx::GrantRoute::safeInstall(helper)) {
        std::cerr << "permission-waiting: the access helper " << helper
                  << " is not root's alone up to /, so no prompt would start\n";
        return 77;
    }
    // The wizard's and the person's preferences, held for this run only.
    const std::filesystem::path home = environment.count("HOME") ? environment.at("HOME") : "/nonexistent";
    Defaults wizardStore("qx", home / ".permission-waiting", Defaults::Mode::Memory);
    Defaults standard("com.marivone.orlen", home / ".permission-waiting", Defaults::Mode::Memory);
    {
        PermissionsBinding binding(std::move(setup), wizardStore, standard);
        binding.configure(false);
        binding.present(true);
        SignalWatch term(SIGTERM, loop), interrupt(SIGINT, loop);
        std::cout << "permission-waiting: the window is up" << std::endl;
        g_main_loop_run(loop.loop);
        binding.helper().hide();
        binding.window().close();
    }
    return EXIT_SUCCESS;
}
