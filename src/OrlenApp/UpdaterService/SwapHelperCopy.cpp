#include "UpdaterService/SwapHelperCopy.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/FileSystem.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/ProgramCopy.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterService/HandOver.hpp"

extern char** environ;

namespace qx {

namespace fs = std::filesystem;


bool SwapHelperCopy::inServiceUnit() const {
    if (auto id = orlen::lookup(environment_, "INVOCATION_ID"); id && !id->empty()) return true;
    std::ifstream in("/proc/self/cgroup");
    std::string line, unit;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0) unit = line.substr(3);
    const std::string last = std::filesystem::path(unit).filename().string();
    return last.size() > 8 && last.ends_with(".service");
}

bool SwapHelperCopy::userManagerRuns() const {
    auto runtime = orlen::lookup(environment_, "XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && !runtime->empty() &&
           std::filesystem::is_socket(std::filesystem::path(*runtime) / "systemd/private", ec);
}

std::string SwapHelperCopy::folderRoot() const {
    auto runtime = orlen::lookup(environment_, "XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty() && (*runtime)[0] == '/' && orlen::FileSystem::allowsPrograms(*runtime))
        return *runtime;
    auto cache = orlen::lookup(environment_, "XDG_CACHE_HOME");
    std::filesystem::path base;
    if (cache && !cache->empty() && (*cache)[0] == '/')
        base = *cache;
    else
        base = std::filesystem::path(orlen::lookup(environment_, "HOME").value_or("/")) / ".cache";
    return (base / "Orlen Player").string();
}

std::optional<SwapHelperCopy::Staged> SwapHelperCopy::stage(const std::string& helper, const std::string& appKey) const {
    const std::string root = folderRoot();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    auto made = orlen::ProgramCopy::make(helper, root + "/qxu-swap." + HandOver::folderKey(appKey) + "XXXXXX", "qxu-swap");
    if (made) return Staged{made->program, made->folder};
    switch (made.error().step) {
    case orlen::ProgramCopy::Step::source:
        QXUpdate::trace("the swap helper is missing at " + helper);
        break;
    case orlen::ProgramCopy::Step::folder:
        QXUpdate::trace("cannot make a private folder for the swap helper (errno " +
                        std::to_string(made.error().error) + ")");
        break;
    case orlen::ProgramCopy::Step::copy:
        QXUpdate::trace("cannot copy the swap helper from " + helper);
        break;
    case orlen::ProgramCopy::Step::readBack:
        QXUpdate::trace("the staged swap helper does not read back as written; not run");
        break;
    }
    return std::nullopt;
}

std::optional<int> SwapHelperCopy::launch(const Staged& staged, const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv;
    // Only where the user's service manager answers: a scope that cannot be
    // made would leave no helper at all, and this process is about to quit.
    if (inServiceUnit() && std::filesystem::exists("/usr/bin/systemd-run") && userManagerRuns())
        argv = {"/usr/bin/systemd-run", "--user", "--scope", "--collect", "--quiet",
                "--unit=qxu-swap-" + std::to_string(orlen::Process::id())};
    argv.push_back(staged.exe);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e) environment.emplace_back(*e);
    errno = 0;
    const int pid = orlen::ProcessStart::inNewSession(argv, environment);
    if (pid <= 0) {
        const int error = errno;
        QXUpdate::trace(std::string("could not start the swap helper: ") +
                        (error ? std::strerror(error) : "the process could not be made"));
        orlen::ProgramCopy::removeFolder(staged.dir);
        return std::nullopt;
    }
    // Reaped should it end while this process still runs.
    std::thread([pid] { orlen::ProcessStart::waitForExit(pid); }).detach();
    return pid;
}

}  // namespace qx
