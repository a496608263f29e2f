#include "UpdaterService/StagingFolder.hpp"

#include <filesystem>
#include <system_error>

#include "Platform/Environment.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"

namespace qx {

namespace {

std::string stagingErrno(int e) { return std::generic_category().message(e); }

}  // namespace

std::string StagingFolder::name(const std::string& appKey, const std::string& version, std::int64_t build) {
    return "QXUpdate-" + appKey + "-" + version + "-" + std::to_string(build);
}

std::string StagingFolder::defaultRoot() {
    return (orlen::Environment::cacheHome() / "Orlen Player" / "QXUpdate").string();
}

std::expected<orlen::DirectoryHandle, std::string> StagingFolder::openRoot(const std::string& root) {
    // Missing levels are made private; levels that exist keep their modes
    // (the cache folder is the user's own business) except the root itself.
    std::filesystem::path made;
    for (const auto& part : std::filesystem::path(root)) {
        made /= part;
        if (made == made.root_path()) continue;
        if (!orlen::FileStatus::ofEntry(made)) {
            std::error_code ec;
            std::filesystem::create_directory(made, ec);
            if (ec && ec != std::errc::file_exists)
                return std::unexpected("could not make the staging folder " + made.string() + ": " + ec.message());
            std::filesystem::permissions(made, std::filesystem::perms::owner_all, ec);
        }
    }
    int error = 0;
    auto handle = orlen::DirectoryHandle::open(root, &error);
    if (!handle)
        return std::unexpected("the staging folder " + root + " cannot be opened (" + stagingErrno(error) +
                               "); a link or a file there is left alone");
    auto st = handle->status(&error);
    if (!st) return std::unexpected("the staging folder " + root + " cannot be read: " + stagingErrno(error));
    if (st->owner != orlen::Process::effectiveUserID())
        return std::unexpected("the staging folder " + root + " is not this account's; left alone");
    if (st->mode != 0700) {
        if (int e = handle->setMode(0700))
            return std::unexpected("the staging folder " + root + " cannot be made private: " + stagingErrno(e));
    }
    return std::move(*handle);
}

std::expected<orlen::DirectoryHandle, std::string> StagingFolder::makeFresh(const orlen::DirectoryHandle& root,
                                                                            const std::string& rootPath,
                                                                            const std::string& name) {
    const std::string path = rootPath + "/" + name;
    if (auto st = root.statusOf(name); st && st->owner != orlen::Process::effectiveUserID())
        return std::unexpected("the staging folder " + path + " is not this account's; left alone");
    // A failure to remove shows in the make: mkdir refuses a name still there.
    root.removeTree(name);
    if (int e = root.makeFolder(name, 0700))
        return std::unexpected("could not make the staging folder " + path + ": " + stagingErrno(e));
    int error = 0;
    auto folder = root.openFolder(name, &error);
    if (!folder) return std::unexpected("could not open the staging folder " + path + ": " + stagingErrno(error));
    auto st = folder->status(&error);
    if (!st || st->owner != orlen::Process::effectiveUserID())
        return std::unexpected("the staging folder " + path + " is not this account's; left alone");
    // The umask may have narrowed the mode; nothing may widen it.
    if (st->mode != 0700) folder->setMode(0700);
    return std::move(*folder);
}

}  // namespace qx
