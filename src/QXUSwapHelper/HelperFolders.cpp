#include "QXUSwapHelper/HelperFolders.hpp"

#include <cerrno>
#include <chrono>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/SwapPaths.hpp"

namespace qx {

namespace {

constexpr const char* kPrefix = "qxu-swap.";
constexpr std::size_t kUnique = 6;

}  // namespace

std::optional<std::string> HelperFolders::holdOwnFolder(SwapRun& run) {
    return holdOwnFolder(run, orlen::Process::executableStatus());
}

std::optional<std::string> HelperFolders::holdOwnFolder(SwapRun& run, const std::optional<orlen::FileStatus>& running) {
    if (!run.ownFolder || run.ownFolderLock) return std::nullopt;
    const auto& own = *run.ownFolder;
    auto folder = orlen::DirectoryHandle::open(own.path);
    if (!folder) return std::nullopt;
    auto st = folder->status();
    if (!st || st->device != static_cast<std::uint64_t>(own.id.dev) || st->inode != own.id.ino) return std::nullopt;
    auto program = orlen::FileLock::openIn(*folder, SwapPaths::lastPart(own.program), {.followLinks = false});
    if (!program) return std::nullopt;
    // Only the very file this process runs announces it.
    auto opened = program->status();
    if (!running || !opened || !running->sameFile(*opened)) return std::nullopt;
    // A sweep holding it exclusively is removing the folder: no claim.
    if (program->tryLock(orlen::FileLock::Kind::shared) != 0) return std::nullopt;
    run.ownFolderLock = std::move(program);
    return own.path;
}

std::vector<std::string> HelperFolders::sweepStaleHelperFolders(const std::string& own, double olderThan) {
    std::vector<std::string> removed;
    const std::string name = SwapPaths::lastPart(own);
    if (name.rfind(kPrefix, 0) != 0 || name.size() <= std::string(kPrefix).size() + kUnique) return removed;
    const std::string stem = name.substr(0, name.size() - kUnique);
    const std::string parentPath = SwapPaths::parentOf(own);
    auto parent = orlen::DirectoryHandle::open(parentPath);
    if (!parent) return removed;
    auto entries = parent->names();
    if (!entries) return removed;
    const unsigned me = orlen::Process::effectiveUserID();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    for (const auto& entry : *entries) {
        if (entry == name || entry.size() != name.size() || entry.rfind(stem, 0) != 0) continue;
        auto st = parent->statusOf(entry);
        if (!st || !st->isFolder() || st->owner != me) continue;
        if (!(static_cast<double>(now - st->modifiedSeconds) > olderThan)) continue;
        auto folder = parent->openFolder(entry);
        if (!folder) continue;
        auto opened = folder->status();
        if (!opened || !opened->sameFile(*st)) continue;
        auto program = orlen::FileLock::openIn(*folder, kProgramName, {.followLinks = false});
        if (!program || program->tryLock(orlen::FileLock::Kind::exclusive) != 0) continue;
        // Held exclusively from before the removal until after it: a helper
        // starting from this folder meanwhile fails its claim.
        parent->removeFolder(entry, *opened);
        program.reset();
        int error = 0;
        if (!parent->statusOf(entry, &error) && error == ENOENT) removed.push_back(parentPath + "/" + entry);
    }
    return removed;
}

}  // namespace qx
