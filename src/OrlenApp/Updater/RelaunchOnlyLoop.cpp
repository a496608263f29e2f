// The relaunch-only loop of a stale copy: a window-less application that
// receives this launch's request (activate, or open with files and links),
// hands it to the relauncher and exits. It stays local to this process (no
// bus name), so the copy it opens never meets it.
#include <gio/gio.h>

#include "Platform/Process.hpp"
#include "Updater/QXUpdate.hpp"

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

void onActivate(GApplication*, gpointer) { QXUpdate::RelaunchEvents::shared().handle(request("activate", nullptr, 0)); }

void onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer) {
    QXUpdate::RelaunchEvents::shared().handle(request("open", files, count));
}

// No launch request took the relaunch: perform it with no event.
gboolean withoutEvent(gpointer) {
    if (auto check = QXUpdate::takePendingRelaunch()) QXUpdate::relaunchAndExit(*check, std::nullopt);
    return G_SOURCE_REMOVE;
}

void onStartup(GApplication* app, gpointer) {
    if (QXUpdate::armRelaunchOnLaunchEvent(app)) g_idle_add(withoutEvent, nullptr);
}

}  // namespace

QXUpdate::RelaunchEvents& QXUpdate::RelaunchEvents::shared() {
    static RelaunchEvents instance;
    return instance;
}

void QXUpdate::RelaunchEvents::handle(const LaunchRequest& launch) {
    auto check = takePendingRelaunch();
    if (!check) return;
    relaunchAndExit(*check, launchEventInfo(launch));
}

bool QXUpdate::armRelaunchOnLaunchEvent(void* application) {
    if (!pendingRelaunch) return false;
    auto* app = static_cast<GApplication*>(application);
    g_signal_connect(app, "activate", G_CALLBACK(onActivate), nullptr);
    g_signal_connect(app, "open", G_CALLBACK(onOpen), nullptr);
    g_timeout_add(5000, withoutEvent, nullptr);
    g_application_hold(app);  // the loop runs until a path above exits
    return true;
}

void QXUpdate::runRelaunchOnly() {
    if (!pendingRelaunch) {
        traceSync("the relaunch-only loop found no pending relaunch; handing off the launch gate's decision with no "
                  "launch event");
        if (gateCheck) relaunchAndExit(*gateCheck, std::nullopt);
        std::exit(0);
    }
    GApplication* app = g_application_new(nullptr, static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                                                  G_APPLICATION_NON_UNIQUE));
    g_signal_connect(app, "startup", G_CALLBACK(onStartup), nullptr);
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
    if (auto check = takePendingRelaunch()) relaunchAndExit(*check, std::nullopt);
    std::exit(0);
}

}  // namespace qx
