// The relaunch-only loop of a stale copy: a window-less application that
// receives this launch's request (activate, or open with files and links),
// hands it to the relauncher and exits. It stays local to this process (no
// bus name), so the copy it opens never meets it.
#include <gio/gio.h>

#include "Platform/Process.hpp"
#include "Updater/LaunchGate.hpp"

namespace qx {

namespace {

QXUpdate::LaunchRequest request(const char* kind, GFile** files, int count) {
    QXUpdate::LaunchRequest r;
    r.kind = kind;
    r.platform = QXUpdate::platformDataFromEnvironment(QXUpdate::launchEnvironment());
    for (int i = 0; i < count; ++i) {
        if (char* path = g_file_get_path(files[i])) {
            r.items.emplace_back(path);
            g_free(path);
        } else if (char* uri = g_file_get_uri(files[i])) {
            r.items.emplace_back(uri);
            g_free(uri);
        }
    }
    return r;
}

LaunchGate& gateOf(gpointer data) { return *static_cast<LaunchGate*>(data); }

void onActivate(GApplication*, gpointer gate) { gateOf(gate).handle(request("activate", nullptr, 0)); }

void onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer gate) {
    gateOf(gate).handle(request("open", files, count));
}

// No launch request took the relaunch: perform it with no event.
gboolean withoutEvent(gpointer data) {
    LaunchGate& gate = gateOf(data);
    if (auto check = gate.takePendingRelaunch()) gate.relauncher().relaunchAndExit(*check, std::nullopt);
    return G_SOURCE_REMOVE;
}

void onStartup(GApplication* app, gpointer gate) {
    if (gateOf(gate).armRelaunchOnLaunchEvent(app)) g_idle_add(withoutEvent, gate);
}

}  // namespace

void LaunchGate::handle(const QXUpdate::LaunchRequest& launch) {
    auto check = takePendingRelaunch();
    if (!check) return;
    relauncher_.relaunchAndExit(*check, QXUpdate::launchEventInfo(launch));
}

bool LaunchGate::armRelaunchOnLaunchEvent(void* application) {
    if (!pending_) return false;
    auto* app = static_cast<GApplication*>(application);
    g_signal_connect(app, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(app, "open", G_CALLBACK(onOpen), this);
    g_timeout_add(5000, withoutEvent, this);
    g_application_hold(app);  // the loop runs until a path above exits
    return true;
}

void LaunchGate::runRelaunchOnly() {
    if (!pending_) {
        QXUpdate::traceSync("the relaunch-only loop found no pending relaunch; handing off the launch gate's decision "
                            "with no launch event");
        if (answer_) relauncher_.relaunchAndExit(*answer_, std::nullopt);
        std::exit(0);
    }
    GApplication* app = g_application_new(nullptr, static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                                                  G_APPLICATION_NON_UNIQUE));
    g_signal_connect(app, "startup", G_CALLBACK(onStartup), this);
    // Options belong to the tool dispatch; the files and links are the request.
    auto args = orlen::Process::launchArguments();
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i)
        if (i == 0 || (!args[i].empty() && args[i].front() != '-')) kept.push_back(args[i]);
    if (kept.empty()) kept.push_back("orlen-player");
    std::vector<char*> argv;
    for (auto& a : kept) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_application_run(app, static_cast<int>(kept.size()), argv.data());
    if (auto check = takePendingRelaunch()) relauncher_.relaunchAndExit(*check, std::nullopt);
    std::exit(0);
}

}  // namespace qx
