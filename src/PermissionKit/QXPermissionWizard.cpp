#include "PermissionKit/QXPermissionWizard.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <ostream>

#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionSpecLint.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXSuccessor.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/Process.hpp"

namespace qx {

namespace {

using Settings = PermissionKitSettings;

constexpr std::array<std::string_view, 4> kWizardTools = {"--permission-lint", "--permission-check",
                                                          "--permission-windowshot", "--permission-repair-legacy"};

bool inside(std::string_view path, const std::filesystem::path& prefix) {
    return !prefix.empty() && QXSurvivalCore::isInside(path, prefix.string());
}

}  // namespace

QXPermissionWizard::QXPermissionWizard(Services services)
    : s_(std::move(services)),
      stale_(s_.state, s_.restartFileOverride),
      survival_(s_.store, product_.slug) {}

QXPermissionWizard::~QXPermissionWizard() { *alive_ = false; }

// Configuration

void QXPermissionWizard::configure(const QXWizardProduct& product, const QXWizardBrand& brand,
                                   const std::vector<QXPermission>& permissions, bool writeState) {
    product_ = product;
    brand_ = brand;
    survival_.setSlug(product_.slug);
    // The record lives in the product's folder: the facts name it before anything reads it.
    s_.facts.configured(product_, priorRecordReason_);
    // Every reading of a configured permission goes through the forced-reading switch.
    permissions_.clear();
    for (const auto& p : permissions) {
        QXForcedWindowSwitch& forced = s_.forced;
        permissions_.push_back(
            p.replacingProbe([probe = p.probe(), &forced, id = p.id()] { return forced.reading(probe && probe(), id); }));
    }
    if (auto findings = QXPermissionSpecLint::check(permissions_, s_.images); !findings.empty()) {
        std::string block = std::string(findingsHeader) + "\n";
        for (std::size_t i = 0; i < findings.size(); ++i)
            block += "  [" + findings[i].permissionID + "] " + findings[i].rule + ": " + findings[i].detail +
                     (i + 1 < findings.size() ? "\n" : "");
        s_.err << block << "\n";
        s_.err.flush();
    }
    // What this launch may believe about grants from before it started.
    std::vector<std::string> ids;
    for (const auto& p : permissions_) ids.push_back(p.id());
    std::optional<std::vector<std::string>> mirror;
    if (auto held = Settings::heldOnce.at(product_.slug).stored(s_.store);
        held && std::all_of(held->begin(), held->end(), [](const auto& v) { return v.is_string(); }))
        mirror = held->get<std::vector<std::string>>();
    const auto& me = s_.identity;
    const auto prior = QXSurvivalCore::prior(s_.state.recordBytes(), me.bundleID, s_.state.ownTeamID(),
                                             Settings::launchedInstalled.at(product_.slug).read(s_.store), ids, mirror);
    priorGranted_ = prior.decision;
    priorRecordReason_ = prior.reason;
    s_.state.setStoredHeldOnce(prior.stored);
    s_.facts.configured(product_, priorRecordReason_);
    const bool cli = isCLIQuestion();
    if (!cli && QXSurvivalCore::writerKind(me.bundlePath, me.resolvedPath, me.arguments, me.home) ==
                    QXSurvivalCore::WriterKind::installed)
        Settings::launchedInstalled.at(product_.slug).write(s_.store, true);
    priorRecordWriter_ = s_.state.recordWrittenByOtherIdentity();
    if (writeState) {
        if (priorRecordWriter_ && !cli)
            Settings::identityEpoch.at(product_.slug).write(s_.store, me.launchTime.value_or(s_.clock.wall()));
        if (!cli) s_.state.write(permissions_, skippedIDs());
    }
    if (s_.startActHook) s_.startActHook();
}

// Run classification

bool QXPermissionWizard::isCLIQuestion(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return std::find(kWizardTools.begin(), kWizardTools.end(), a) != kWizardTools.end();
    });
}

bool QXPermissionWizard::isCLIQuestion() const { return s_.facts.isCLIQuestion(); }

const std::vector<std::string>& QXPermissionWizard::toolRunBuildFolders() {
    static const std::vector<std::string> folders = {"/build.noindex/", "/.build/", "/DerivedData/", "/build/",
                                                     "/dist/"};
    return folders;
}

bool QXPermissionWizard::isToolRun(const std::vector<std::string>& arguments, std::string_view bundlePath) {
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].starts_with("--") && !arguments[i].starts_with("--gapplication-")) return true;
    const auto& folders = toolRunBuildFolders();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& f) { return bundlePath.find(f) != std::string_view::npos; });
}

bool QXPermissionWizard::isToolRun() const { return isToolRun(s_.identity.arguments, s_.identity.bundlePath); }

bool QXPermissionWizard::launchedAsApp(std::string_view bundlePath, const Parent& parent,
                                       const orlen::EnvMap& environment, const std::filesystem::path& installPrefix,
                                       long ownUID) {
    if (auto it = environment.find(anyLaunchVariable); it != environment.end() && it->second == "1") return true;
    if (!inside(bundlePath, installPrefix)) return false;
    if (parent.pid == 1) return true;
    // The user's service manager ("systemd --user", running as this user)
    // starts the desktop's launches on many systems.
    if (parent.name == "systemd" && parent.uid == ownUID && ownUID != 0) return true;
    // A desktop launch says so in the environment it hands over.
    return environment.count("GIO_LAUNCHED_DESKTOP_FILE") > 0 || environment.count("XDG_ACTIVATION_TOKEN") > 0;
}

bool QXPermissionWizard::launchedAsApp() const {
    Parent parent;
    if (auto table = orlen::ProcStatus::all()) {
        for (const auto& p : *table)
            if (p.pid == s_.pid) parent.pid = p.parent;
        for (const auto& p : *table)
            if (p.pid == parent.pid) {
                parent.name = p.name;
                parent.uid = p.uid;
            }
    }
    return launchedAsApp(s_.identity.bundlePath, parent, s_.environment, s_.identity.installPrefix,
                         static_cast<long>(orlen::Process::userID()));
}

std::optional<std::string> QXPermissionWizard::storeSuite(const orlen::EnvMap& environment) {
    auto it = environment.find(suiteVariable);
    if (it == environment.end()) return std::nullopt;
    const std::string& name = it->second;
    if (name.empty() || name.size() > 100 || name.front() == '.') return std::nullopt;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return std::nullopt;
    return name;
}

// Readings and skip marks

std::map<std::string, bool> QXPermissionWizard::readings() const {
    std::map<std::string, bool> out;
    for (const auto& p : permissions_) out[p.id()] = p.probe() && p.probe()();
    return out;
}

bool QXPermissionWizard::allGranted() const {
    for (const auto& p : permissions_)
        if (!p.isOptional() && !(p.probe() && p.probe()())) return false;
    return true;
}

std::vector<std::string> QXPermissionWizard::permissionTitles(const std::set<std::string>& ids) const {
    std::vector<std::string> out;
    for (const auto& p : permissions_)
        if (ids.count(p.id())) out.push_back(p.title());
    return out;
}

std::set<std::string> QXPermissionWizard::skippedIDs() const {
    std::set<std::string> out;
    if (auto list = Settings::skipped.at(product_.slug).stored(s_.store))
        for (const auto& id : *list)
            if (id.is_string()) out.insert(id.get<std::string>());
    return out;
}

void QXPermissionWizard::markSkipped(const std::string& id) {
    auto skipped = skippedIDs();
    skipped.insert(id);
    Settings::skipped.at(product_.slug).write(s_.store, std::vector<std::string>(skipped.begin(), skipped.end()));
    s_.state.write(permissions_, skipped);
}

void QXPermissionWizard::skipOutstanding(const std::map<std::string, bool>& granted) {
    for (const auto& p : permissions_) {
        auto it = granted.find(p.id());
        bool held = it != granted.end() ? it->second : (p.probe() && p.probe()());
        if (!held) markSkipped(p.id());
    }
}

// The shared ask and the fresh copy

std::optional<std::string> QXPermissionWizard::permissionID(std::string_view pane) const {
    for (const auto& p : permissions_)
        if (p.settingsURL() == pane) return p.id();
    return std::nullopt;
}

void QXPermissionWizard::present(bool activate) {
    if (!permissions_.empty() && s_.legacyRepair) s_.legacyRepair(product_, permissions_);
    s_.host.present(activate);
}

void QXPermissionWizard::emitDecision(const std::string& line) {
    orlen::Log::line("QXPermissionWizard: " + line);
    s_.decisions.append(line, readings());
}

void QXPermissionWizard::openPane(std::string_view pane) {
    if (!s_.host.openPane(pane)) emitDecision("no pane to open on this system for " + std::string(pane));
}

void QXPermissionWizard::askOnlyWhenMissing(std::string_view pane, QXPermissionRequest::Reading silent,
                                            QXPermissionRequest::Prompt prompt) {
    QXPermissionRequest::askOnlyWhenMissing(*this, pane, std::move(silent), std::move(prompt));
}

std::optional<QXFreshCopy::Readings> QXPermissionWizard::askFreshChild(double timeoutSeconds) const {
    return QXFreshCopy::ask(s_.executable, timeoutSeconds, s_.environment);
}

void QXPermissionWizard::freshProcessGrants(std::function<void(std::optional<QXFreshCopy::Readings>)> done) {
    if (!freshEnabled_) {
        orlen::MainQueue::post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    freshQueue_.post([this, alive = alive_, done = std::move(done)]() mutable {
        auto answer = askFreshChild(s_.freshTimeout);
        orlen::MainQueue::post([alive, answer = std::move(answer), done = std::move(done)]() mutable {
            if (*alive) done(std::move(answer));
        });
    });
}

void QXPermissionWizard::askFresh(std::string_view pane, std::function<void(std::optional<bool>)> done) {
    auto id = freshEnabled_ ? permissionID(pane) : std::nullopt;
    if (!id) {
        orlen::MainQueue::post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    freshProcessGrants([id = *id, done = std::move(done)](std::optional<QXFreshCopy::Readings> answer) {
        std::optional<bool> held;
        if (answer)
            if (auto it = answer->find(id); it != answer->end()) held = it->second;
        done(held);
    });
}

int QXPermissionWizard::runPermissionCheckCLI() {
    if (permissions_.empty()) {
        s_.err << notConfiguredLine << "\n";
        s_.err.flush();
        return 2;
    }
    std::string line;
    try {
        line = QXFreshCopy::readingsLine(readings());
    } catch (const std::exception&) {
        return 2;
    }
    s_.out << line << "\n";
    s_.out.flush();
    return 0;
}

QXPermissionWizard::AccessibilityAsk QXPermissionWizard::askDecision(bool silent, std::optional<bool> fresh,
                                                                     bool freshAvailable) {
    if (silent) return AccessibilityAsk::nothing;
    if (!freshAvailable) return AccessibilityAsk::prompt;
    if (!fresh) return AccessibilityAsk::askFresh;
    return *fresh ? AccessibilityAsk::restart : AccessibilityAsk::prompt;
}

// Quiet restarts

QXPermissionWizard::Budget QXPermissionWizard::budget(double now) const {
    Budget b;
    const double uptime = s_.uptime ? s_.uptime() : 0;
    const double age = std::min(s_.login.secondsSinceLogin(now).value_or(uptime), uptime);
    b.settling = age < loginSettleSeconds;
    b.entries = b.settling ? StaleRestarts::read(stale_.earlyFileURL(), now) : stale_.recent(now);
    b.count = static_cast<int>(b.entries.size());
    b.limit = b.settling ? StaleRestarts::settlingLimit : StaleRestarts::usualLimit;
    return b;
}

bool QXPermissionWizard::freshHoldsAll(const std::vector<std::string>& outstanding,
                                       const std::optional<QXFreshCopy::Readings>& fresh, const Budget& b) const {
    if (!fresh || outstanding.empty() || b.count >= b.limit) return false;
    return std::all_of(outstanding.begin(), outstanding.end(), [&](const std::string& id) {
        auto it = fresh->find(id);
        return it != fresh->end() && it->second;
    });
}

std::set<std::string> QXPermissionWizard::restartOptedOut() const {
    std::set<std::string> out;
    for (const auto& p : permissions_)
        if (!p.restartsOnStaleGrant()) out.insert(p.id());
    return out;
}

bool QXPermissionWizard::restartEligible(const std::vector<std::string>& outstandingIDs,
                                         const std::set<std::string>& optedOut,
                                         const std::set<std::string>& didNotHold) {
    if (outstandingIDs.empty()) return false;
    return std::none_of(outstandingIDs.begin(), outstandingIDs.end(),
                        [&](const std::string& id) { return optedOut.count(id) || didNotHold.count(id); });
}

QXPermissionWizard::StaleVerdict QXPermissionWizard::staleVerdict(const std::vector<std::string>& outstandingIDs,
                                                                  const std::optional<QXFreshCopy::Readings>& fresh,
                                                                  int recentRestarts, int limit) {
    if (!fresh || outstandingIDs.empty() || recentRestarts >= limit) return StaleVerdict::present;
    bool all = std::all_of(outstandingIDs.begin(), outstandingIDs.end(), [&](const std::string& id) {
        auto it = fresh->find(id);
        return it != fresh->end() && it->second;
    });
    return all ? StaleVerdict::restart : StaleVerdict::present;
}

bool QXPermissionWizard::shouldAutoRelaunch(bool sawDeny, bool denyNow, bool probeOK, bool alreadyTried) {
    return sawDeny && !denyNow && !probeOK && !alreadyTried;
}

std::optional<std::string> QXPermissionWizard::restartPause(const std::vector<std::string>& outstanding,
                                                            const std::optional<QXFreshCopy::Readings>& fresh,
                                                            double now) const {
    if (!fresh || outstanding.empty() || !freshEnabled_) return std::nullopt;
    for (const auto& id : outstanding)
        if (auto it = fresh->find(id); it == fresh->end() || !it->second) return std::nullopt;
    const std::string ids = joinedIDs(outstanding);
    const auto optedOutAll = restartOptedOut();
    std::set<std::string> optedOut;
    for (const auto& id : outstanding)
        if (optedOutAll.count(id)) optedOut.insert(id);
    if (!optedOut.empty())
        return "wizard: a fresh copy holds " + ids + " but automatic restarts are off for " +
               joinedIDs(std::vector<std::string>(optedOut.begin(), optedOut.end())) +
               " (restartsOnStaleGrant false); asking instead";
    const auto map = survival_.failures();
    const auto blockedNow = RestartSurvival::blocked(map, now);
    std::vector<std::string> paused;
    for (const auto& id : outstanding)
        if (blockedNow.count(id)) paused.push_back(id);
    if (!paused.empty())
        if (auto due = RestartSurvival::nextRetry(map, paused))
            return "wizard: a fresh copy holds " + ids +
                   "; restarts paused after a restart that did not hold, next one due " + decisionClockTime(*due);
    const auto b = budget(now);
    if (b.count < b.limit) return std::nullopt;
    const double oldest = *std::min_element(b.entries.begin(), b.entries.end());
    return "wizard: a fresh copy holds " + ids + "; restarts paused, " + std::to_string(b.count) + " of " +
           std::to_string(b.limit) + " used in ten minutes, next one due " + decisionClockTime(oldest + StaleRestarts::window);
}

bool QXPermissionWizard::restartOrPresent(const std::vector<std::string>& outstanding,
                                          const std::optional<QXFreshCopy::Readings>& fresh, bool presentOtherwise) {
    const double now = s_.clock.wall();
    const auto b = budget(now);
    const bool holdsAll = freshHoldsAll(outstanding, fresh, b);
    const auto blockedNow = RestartSurvival::blocked(survival_.failures(), now);
    const bool eligible = restartEligible(outstanding, restartOptedOut(), blockedNow);
    if (holdsAll && eligible && freshEnabled_) {
        lastPauseLine_.reset();
        emitDecision("wizard: quiet restart " + std::to_string(b.count + 1) + " of " + std::to_string(b.limit) +
                     (b.settling ? " while the login settles (outside the usual two in ten minutes)" : " in ten minutes") +
                     " for " + joinedIDs(outstanding) + " (a fresh copy holds it)");
        stale_.record(now, b.settling);
        survival_.recordPending(outstanding, b.settling, now);
        if (restartInBackground()) return true;
        survival_.removePending();
    } else if (auto pause = restartPause(outstanding, fresh, now); pause && pause != lastPauseLine_) {
        lastPauseLine_ = pause;
        emitDecision(*pause);
    }
    if (presentOtherwise) s_.host.present(true);
    return false;
}

bool QXPermissionWizard::restartForUnseen(std::string_view pane) {
    auto id = permissionID(pane);
    if (!id) return false;
    emitDecision("wizard: PERMISSION HELD BUT UNSEEN at Allow: a fresh copy holds " + *id +
                 "; restarting instead of showing the system's dialog");
    return restartOrPresent({*id}, QXFreshCopy::Readings{{*id, true}}, false);
}

bool QXPermissionWizard::restartInBackground() {
    // A restart now would cut off what the person is watching or doing.
    if (auto hold = s_.host.liveWorkHold()) {
        emitDecision("wizard: PERMISSION HELD BUT UNSEEN: a fresh copy of " + product_.name +
                     " holds what this one reads as off; not restarting while " + *hold +
                     "; the wizard offers Restart now instead");
        s_.host.offerRestart(*hold);
        return false;
    }
    std::string why;
    if (!QXSuccessor::start(s_.pid, s_.program, true, s_.environment, &why)) {
        orlen::Log::line("QXPermissionWizard: could not start the relauncher (" + why + "); asking instead");
        return false;
    }
    emitDecision("wizard: PERMISSION HELD BUT UNSEEN: a fresh copy of " + product_.name +
                 " holds what this one reads as off; restarting in the background instead of asking");
    Settings::midSetupRelaunchAt.write(s_.store, s_.clock.wall());
    s_.host.terminateAfter(terminateDelaySeconds);
    return true;
}

void QXPermissionWizard::relaunchApp(bool background) {
    if (background) Settings::midSetupRelaunchAt.write(s_.store, s_.clock.wall());
    std::string why;
    if (QXSuccessor::start(s_.pid, s_.program, background, s_.environment, &why)) {
        s_.host.terminateAfter(0);
        return;
    }
    emitDecision("wizard: could not start the relauncher (" + why + "); " + product_.name + " keeps running");
    s_.host.notice(couldNotRestartNotice(product_.name));
}

void QXPermissionWizard::settleRestart(const std::vector<std::string>& stillOutstanding) {
    if (auto line = survival_.settle(stillOutstanding, s_.clock.wall())) emitDecision(*line);
}

void QXPermissionWizard::forgiveRestarts(const std::set<std::string>& heldIDs) {
    if (auto line = survival_.forgive(heldIDs)) emitDecision(*line);
}

}  // namespace qx
