#include "OrlenDiagnostics/UploaderLaunch.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>

#include "DiagUploader/UploaderProgram.hpp"
#include "Platform/Environment.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/ProcessStart.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> firstProgram(std::initializer_list<const char*> paths) {
    std::error_code ec;
    for (const char* path : paths)
        if (fs::is_regular_file(path, ec)) return fs::path(path);
    return std::nullopt;
}

enum class Started { yes, no, unknown };

Started run(const std::vector<std::string>& argv) {
    const int pid = ProcessStart::inNewSession(argv, Environment::entries());
    if (pid < 0) return Started::no;
    // Both starters end as soon as the program runs on its own. One that
    // takes longer may still have started it: whether it did, the journal
    // tells (a task nobody holds is an upload that died).
    auto status = ProcessStart::waitForExit(pid, std::chrono::seconds(20), std::chrono::milliseconds(5));
    if (!status) return Started::unknown;
    return *status == 0 ? Started::yes : Started::no;
}

}  // namespace

fs::path UploaderLaunch::copiesFolder(const Places& places) {
    std::error_code ec;
    if (!places.runtimeDir.empty() && fs::is_directory(places.runtimeDir, ec) &&
        FileSystem::allowsPrograms(places.runtimeDir))
        return places.runtimeDir;
    return places.cacheDir;
}

std::vector<fs::path> UploaderLaunch::sweep(const fs::path& folder, double olderThan) {
    std::vector<fs::path> removed;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        if (path.filename().string().rfind(UploaderProgram::folderPrefix, 0) != 0) continue;
        std::error_code entry;
        if (!fs::is_directory(fs::symlink_status(path, entry))) continue;
        const auto changed = fs::last_write_time(path, entry);
        if (entry || std::chrono::duration<double>(now - changed).count() <= olderThan) continue;
        FileLock::OpenOptions options;
        options.followLinks = false;
        int error = 0;
        auto program = FileLock::open(path / UploaderProgram::programName, options, &error);
        if (program && program->tryLock(FileLock::Kind::exclusive) != 0) continue;
        if (!program && error != ENOENT) continue;
        fs::remove_all(path, entry);
        if (!entry) removed.push_back(path);
    }
    return removed;
}

bool UploaderLaunch::inServiceUnit() {
    std::ifstream in("/proc/self/cgroup");
    std::string line, unit;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0) unit = line.substr(3);
    const std::string last = unit.substr(unit.find_last_of('/') == std::string::npos ? 0 : unit.find_last_of('/') + 1);
    return last.size() > 8 && last.ends_with(".service");
}

bool UploaderLaunch::start(const Places& places, const fs::path& journal, const std::string& id) {
    const fs::path base = copiesFolder(places);
    std::error_code ec;
    fs::create_directories(base, ec);
    sweep(base, sweepAfter);
    auto folder = FileSystem::makePrivateFolderIn(base, UploaderProgram::folderPrefix);
    if (!folder) return false;
    const fs::path program = *folder / UploaderProgram::programName;
    fs::copy_file(places.program, program, ec);
    if (!ec) fs::permissions(program, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace, ec);
    if (ec) {
        fs::remove_all(*folder, ec);
        return false;
    }
    const std::vector<std::string> args = {program.string(), journal.string(), id};
    if (inServiceUnit())
        if (auto systemdRun = firstProgram({"/usr/bin/systemd-run", "/bin/systemd-run"})) {
            std::vector<std::string> argv = {systemdRun->string(), "--user", "--collect", "--quiet"};
            argv.insert(argv.end(), args.begin(), args.end());
            // A starter that never answered is not followed by another: two
            // uploaders of one task would post the report twice.
            if (run(argv) != Started::no) return true;
        }
    if (auto setsid = firstProgram({"/usr/bin/setsid", "/bin/setsid"})) {
        std::vector<std::string> argv = {setsid->string(), "-f"};
        argv.insert(argv.end(), args.begin(), args.end());
        if (run(argv) != Started::no) return true;
    }
    fs::remove_all(*folder, ec);
    return false;
}

}  // namespace orlen
