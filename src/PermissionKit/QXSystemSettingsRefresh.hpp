#pragma once
// The pane opener of the wizard's screens, and its rules for when a running
// settings window would show the person a stale list or the wrong pane.
//
// Where the grant is a device rule, "opening a pane" means carrying on: the
// grant card and the administrator's password prompt do the rest, and no
// settings window of the desktop lists this application, so neither rule can
// fire and nothing is ever quit to open a pane. `open` records the link and
// runs its continuation before it returns. The rules stay whole and pure (the
// identity rule, the pane rule, the forward-only identity epoch in the
// wizard's store, the published restart time, the log line), and `quit` ends
// a desktop application's running copies for the callers that ask it to.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "PermissionKit/QXWizardProduct.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Published.hpp"
#include "Platform/RunningApps.hpp"

namespace qx {

class QXSystemSettingsRefresh {
public:
    // The desktop's settings application (GNOME's), which `quit` would take.
    static constexpr std::string_view bundleID = "org.gnome.Settings";

    enum class QuitResult { notRunning, quit, forced, failed };
    static std::string_view rawValue(QuitResult result);
    static std::optional<QuitResult> quitResult(std::string_view raw);

    // When the settings application was last restarted because of an
    // identity change; absent at start, never cleared.
    class Status : public orlen::Observable {
    public:
        orlen::Published<std::optional<double>> restartedAt{this};
    };

    // `store`: the wizard's preference store; `apps`: the running copies of
    // desktop applications, for `quit`.
    QXSystemSettingsRefresh(orlen::Defaults& store, const orlen::RunningApps& apps) : store_(store), apps_(apps) {}

    // Opens `url` for `product`'s screens: records it as the last opened
    // pane and runs `then` before returning. Main loop.
    void open(const std::string& url, const QXWizardProduct& product, const std::function<void()>& then);
    const std::optional<std::string>& lastOpenedPane() const { return lastOpenedPane_; }

    // Whether opening a pane now would quit the settings application by the
    // identity rule: never, no settings list holds this application.
    bool wouldQuitNow(const QXWizardProduct&) const { return false; }

    // Ends the running copies of application `id` started before `cutoff`
    // (seconds since 1970; all of them without one): SIGTERM, `grace`
    // seconds, SIGKILL, `grace` seconds. Blocks; off the main loop.
    QuitResult quit(const std::string& id, std::optional<double> launchedBefore, double grace) const;

    // The identity rule. Pure.
    static bool shouldQuit(bool legacyDeclared, std::optional<double> epoch, bool settingsRunning,
                           std::optional<double> settingsLaunchedAt);
    // The pane rule. Pure.
    static bool shouldRelaunchForPane(bool settingsRunning, const std::optional<std::string>& lastOpened,
                                      std::string_view target);

    // The identity epoch of product `slug`: only a positive number of
    // seconds since 1970 is one.
    std::optional<double> epoch(const std::string& slug) const;
    // Stores `at` unless the stored epoch is at or after it.
    void recordIdentityChange(const std::string& slug, double at);

    // "wizard: System Settings quit in the background before opening <pane>,
    // because <reason>: <result>"; <pane> is the link's query part when it
    // has one. Pure.
    static std::string logLine(std::string_view url, bool identityChanged, QuitResult result);

    Status& status() { return status_; }

private:
    orlen::Defaults& store_;
    const orlen::RunningApps& apps_;
    std::optional<std::string> lastOpenedPane_;
    Status status_;
};

}  // namespace qx
