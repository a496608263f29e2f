#include "QXUSwapHelper/SwapMain.hpp"

#include <chrono>
#include <iostream>
#include <thread>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcStatus.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/HelperFolders.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"

namespace qx {

namespace {

void printLine(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

int sleepCommand(const SwapRun& run, std::ostream& out) {
    const auto& args = run.args();
    if (args.size() > 2 && args[2] == "ready") printLine(out, "ready");
    std::uint32_t seconds = 1;
    if (args.size() > 1)
        if (auto n = parseUInt32(args[1])) seconds = *n;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

int selftestCommand(SwapRun& run, SwapOperations& operations, std::ostream& out) {
    auto [failures, notes] = operations.selftest(run);
    for (const auto& f : failures) printLine(out, "FAIL: " + f);
    for (const auto& n : notes) printLine(out, "NOTE: " + n);
    std::string summary = std::string("qxu-swap selftest: ") + (failures.empty() ? "PASS" : "FAIL") + " (" +
                          std::to_string(failures.size()) + " failures)";
    if (!run.rehearsal.sabotages.empty()) {
        summary += "; sabotage compiled in: ";
        for (std::size_t i = 0; i < run.rehearsal.sabotages.size(); ++i)
            summary += (i ? ", " : "") + run.rehearsal.sabotages[i];
    }
    if (run.rehearsal.build) summary += "; rehearsal switches compiled in";
    printLine(out, summary);
    return failures.empty() ? 0 : 1;
}

int lockPathCommand(SwapRun& run, SwapOperations& operations, std::ostream& out) {
    auto bundle = run.opt("--bundle");
    if (!bundle) {
        printLine(out, SwapMain::kLockPathUsage);
        return 64;
    }
    printLine(out, SwapPaths::lockPath(*bundle, run.lockFolder()));
    for (const char* suffix : {SwapPaths::kRecordSuffix, SwapPaths::kLockSuffix, SwapPaths::kGateSuffix})
        printLine(out, SwapPaths::markerPath(*bundle, suffix));
    if (!run.flag("--probe")) return 0;
    auto line = operations.probe(*bundle, run);
    if (!line) {
        printLine(out, "usage: this qxu-swap has no lock probe; lock-path --bundle P prints the paths only");
        return 64;
    }
    printLine(out, *line);
    return 0;
}

int pidPathCommand(const SwapRun& run, std::ostream& out) {
    auto text = run.opt("--pid");
    auto pid = text ? parseInt32(*text) : std::nullopt;
    if (!pid) {
        printLine(out, SwapMain::kPidPathUsage);
        return 64;
    }
    int error = 0;
    auto path = orlen::ProcStatus::executablePath(*pid, &error);
    if (path && !path->empty()) {
        printLine(out, *path);
        return 0;
    }
    printLine(out, "pid " + std::to_string(*pid) + ": no path (errno " + std::to_string(error) + ")");
    return 1;
}

}  // namespace

std::optional<OwnFolder> SwapMain::ownFolder(const std::optional<std::string>& executablePath) {
    if (!executablePath || executablePath->empty() || executablePath->front() != '/') return std::nullopt;
    const std::string folder = SwapPaths::parentOf(*executablePath);
    const std::string name = SwapPaths::lastPart(folder);
    if (name.rfind(kHelperFolderPrefix, 0) != 0 || name.size() == std::string(kHelperFolderPrefix).size())
        return std::nullopt;
    auto st = orlen::FileStatus::ofEntry(folder);
    if (!st || !st->isFolder()) return std::nullopt;
    return OwnFolder{folder, SwapPaths::parentOf(folder), name, FileID{static_cast<std::int64_t>(st->device), st->inode},
                     *executablePath};
}

void SwapMain::resolveTarget(SwapRun& run) {
    auto pidText = run.opt("--pid");
    run.targetPID = pidText ? parseInt32(*pidText).value_or(0) : 0;
    run.targetStart.reset();
    if (auto startText = run.opt("--pid-start"))
        if (auto start = ProcStart::parse(*startText)) {
            run.targetStart = start;
            return;
        }
    if (run.targetPID >= 1)
        if (auto record = procRecord(run.targetPID, run); record && record->exists && !record->zombie)
            run.targetStart = record->start;
}

std::optional<InstallRequest> SwapMain::installRequest(const SwapRun& run, const std::optional<std::string>& copyWait) {
    auto staged = run.opt("--staged"), dest = run.opt("--dest"), stagedID = run.opt("--staged-id");
    if (!staged || !dest || !stagedID) return std::nullopt;
    InstallRequest r;
    r.pid = run.targetPID;
    r.pidStart = run.targetStart;
    if (auto w = run.opt("--wait")) r.wait = parseSeconds(*w).value_or(180);
    r.staged = *staged;
    r.dest = *dest;
    r.final = run.opt("--final").value_or(*dest);
    r.appID = run.opt("--app-id").value_or("");
    r.stagedID = *stagedID;
    r.team = run.opt("--team");
    if (auto mode = run.opt("--relaunch")) r.relaunch = relaunchFromRaw(*mode).value_or(Relaunch::none);
    r.kick = run.opt("--kick");
    if (copyWait) r.copyWait = parseSeconds(*copyWait).value_or(20);
    if (auto text = run.opt("--lock-wait"))
        if (auto wait = parseSeconds(*text); wait && *wait >= 0) {
            r.briefLock = std::min(*wait, 20.0);
            r.longLock = std::min(*wait, 1800.0);
        }
    r.registerCopy = true;
    return r;
}

std::optional<RestoreRequest> SwapMain::restoreRequest(const SwapRun& run) {
    auto old = run.opt("--old"), dest = run.opt("--dest"), id = run.opt("--id");
    if (!old || !dest || !id) return std::nullopt;
    RestoreRequest r;
    r.old = *old;
    r.dest = *dest;
    r.id = *id;
    r.team = run.opt("--team");
    r.pid = run.targetPID;
    r.pidStart = run.targetStart;
    if (auto w = run.opt("--wait")) r.wait = parseSeconds(*w).value_or(0);
    return r;
}

int SwapMain::dispatch(SwapRun& run, SwapOperations& operations, const std::map<std::string, std::string>& environment,
                       std::ostream& out) {
    const auto& args = run.args();
    const std::string command = args.empty() ? "" : args[0];
    if (command == "--sleep") return sleepCommand(run, out);
    if (command == "--selftest") return selftestCommand(run, operations, out);
    if (command == "lock-path") return lockPathCommand(run, operations, out);
    if (command == "pidpath") return pidPathCommand(run, out);
    if (command == "install" || command == "restore") {
        // Before anything else: claim the folder this helper runs from and
        // sweep what earlier helpers of the same application left beside it.
        if (auto own = HelperFolders::holdOwnFolder(run))
            HelperFolders::sweepStaleHelperFolders(*own, HelperFolders::kStaleAfter);
    }
    if (command == "install") {
        std::optional<std::string> copyWait;
        if (auto it = environment.find("QXU_COPY_WAIT"); it != environment.end()) copyWait = it->second;
        auto request = installRequest(run, copyWait);
        if (!request) {
            printLine(out, kInstallUsage);
            return 64;
        }
        request->desktopEntries = desktopEntries(environment);
        return finish(operations.install(*request, run, run.report), run, out);
    }
    if (command == "restore") {
        auto request = restoreRequest(run);
        if (!request) {
            printLine(out, kRestoreUsage);
            return 64;
        }
        return finish(operations.restore(*request, run, run.report), run, out);
    }
    printLine(out, kUsage);
    return 64;
}

int SwapMain::finish(Outcome outcome, SwapRun& run, std::ostream& out) {
    printLine(out, run.report.summary());
    if (run.flag("--cleanup")) removeOwnFolder(run);
    return exitStatus(outcome);
}

bool SwapMain::removeOwnFolder(const SwapRun& run) {
    if (!run.ownFolder) return false;
    const auto& own = *run.ownFolder;
    auto parent = orlen::DirectoryHandle::open(own.parent);
    if (!parent) return false;
    orlen::FileStatus claimed;
    claimed.device = static_cast<std::uint64_t>(own.id.dev);
    claimed.inode = own.id.ino;
    return parent->removeFolder(own.name, claimed) == 0;
}

std::optional<std::string> SwapMain::desktopEntries(const std::map<std::string, std::string>& environment) {
    auto value = [&](const char* key) -> std::optional<std::string> {
        auto it = environment.find(key);
        if (it == environment.end() || it->second.empty() || it->second.front() != '/') return std::nullopt;
        return it->second;
    };
    if (auto data = value("XDG_DATA_HOME")) return *data + "/applications";
    if (auto home = value("HOME")) return *home + "/.local/share/applications";
    return std::nullopt;
}

int SwapMain::program(const std::vector<std::string>& args, const std::vector<Seal::PublicKey>& publisherKeys,
                      const std::map<std::string, std::string>& environment, HelperOperations::Selftest selftest,
                      RehearsalSwitches rehearsal) {
    SwapRun run(args, Seal(publisherKeys), std::move(rehearsal), ownFolder(orlen::Process::executablePath()));
    resolveTarget(run);
    HelperOperations operations(std::move(selftest));
    return dispatch(run, operations, environment, std::cout);
}

}  // namespace qx
