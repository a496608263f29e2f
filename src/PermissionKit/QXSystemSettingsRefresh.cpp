/*
 * Records the link of the pane last opened, ends running copies of a desktop application, and
 * keeps one identity epoch per product in the preference store. `open` stops no process: it stores
 * the link and runs its continuation. `shouldQuit` and `shouldRelaunchForPane` judge just the
 * values passed in, so a caller reads `epoch` and `lastOpenedPane` and hands them over. `quit`
 * leaves the ending itself to the shared running-apps object, and `logLine` words its result.
 */
#include "PermissionKit/QXSystemSettingsRefresh.hpp"

#include <algorithm>

#include "PermissionKit/PermissionKitSettings.hpp"

namespace qx {

std::string_view QXSystemSettingsRefresh::rawValue(QuitResult result) {
    switch (result) {
        case QuitResult::notRunning: return "notRunning";
        case QuitResult::quit: return "quit";
        case QuitResult::forced: return "forced";
        case QuitResult::failed: return "failed";
    }
    return "failed";
}

std::optional<QXSystemSettingsRefresh::QuitResult> QXSystemSettingsRefresh::quitResult(std::string_view raw) {
    // Searching through `rawValue` keeps one spelling for both directions. The match is exact, so
    // "Quit" gives none, and a new result must join this list to be readable.
    for (auto r : {QuitResult::notRunning, QuitResult::quit, QuitResult::forced, QuitResult::failed})
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

// No settings window of the desktop lists this application, so neither the
// identity rule (`wouldQuitNow`) nor the pane rule (no such window runs) can
// ask for a quit: the link is recorded and the person carries on at once.
void QXSystemSettingsRefresh::open(const std::string& url, const QXWizardProduct&, const std::function<void()>& then) {
    // Stored before `then` runs, so a continuation that asks for the last opened pane already sees
    // this link.
    lastOpenedPane_ = url;
    if (then) then();
}

QXSystemSettingsRefresh::QuitResult QXSystemSettingsRefresh::quit(const std::string& id,
                                                                  std::optional<double> launchedBefore,
                                                                  double grace) const {
    std::vector<orlen::RunningApps::App> targets;
    // The cutoff is strict: with a cutoff of 100, a copy launched at 99 is ended and one launched
    // at 100 is left running.
    for (const auto& app : apps_.list(id))
        if (!launchedBefore || app.launchTime < *launchedBefore) targets.push_back(app);
    switch (apps_.end(targets, grace)) {
        case orlen::RunningApps::Ending::nothing: return QuitResult::notRunning;
        case orlen::RunningApps::Ending::polite: return QuitResult::quit;
        case orlen::RunningApps::Ending::forced: return QuitResult::forced;
        case orlen::RunningApps::Ending::failed: return QuitResult::failed;
    }
    return QuitResult::failed;
}

bool QXSystemSettingsRefresh::shouldQuit(bool legacyDeclared, std::optional<double> epoch, bool settingsRunning,
                                         std::optional<double> settingsLaunchedAt) {
    if (!legacyDeclared || !epoch || !settingsRunning) return false;
    // An unknown launch time counts as older than the identity change.
    if (!settingsLaunchedAt) return true;
    return *settingsLaunchedAt < *epoch;
}

bool QXSystemSettingsRefresh::shouldRelaunchForPane(bool settingsRunning, const std::optional<std::string>& lastOpened,
                                                    std::string_view target) {
    if (!settingsRunning) return false;
    // With no recorded pane, what the running window shows is unknown, so it counts as the wrong
    // one.
    if (!lastOpened) return true;
    return *lastOpened != target;
}

std::optional<double> QXSystemSettingsRefresh::epoch(const std::string& slug) const {
    auto value = PermissionKitSettings::identityEpoch.at(slug).stored(store_);
    // The negated test also refuses NaN, which a plain `<= 0` would let through.
    if (!value || !(*value > 0)) return std::nullopt;
    return value;
}

void QXSystemSettingsRefresh::recordIdentityChange(const std::string& slug, double at) {
    // With 200 stored, 150 and 200 change nothing and 250 is written. A stored value that `epoch`
    // refuses does not block the write.
    if (auto stored = epoch(slug); stored && *stored >= at) return;
    PermissionKitSettings::identityEpoch.at(slug).write(store_, at);
}

std::string QXSystemSettingsRefresh::logLine(std::string_view url, bool identityChanged, QuitResult result) {
    const auto query = url.find('?');
    // "x:y?Privacy" gives "Privacy"; a link that ends in its "?" is kept whole, so the pane is not
    // left blank.
    const auto pane = query != std::string_view::npos && query + 1 < url.size() ? url.substr(query + 1) : url;
    std::string line = "wizard: System Settings quit in the background before opening ";
    line += pane;
    line += ", because ";
    line += identityChanged ? "it started before this app's identity changed"
                            : "it was open on another pane, and a link into an open pane does not move it";
    line += ": ";
    line += rawValue(result);
    return line;
}

}  // namespace qx
