/*
 * Tells whether the uinput device opens for writing and, when it does not, compares two views of
 * the user's groups: the account database's and the running process's. A group found in the first
 * but not in the second is one the session has yet to pick up. The device names come from a
 * separate read of sysfs that shares no state with the probe.
 */
#include "Platform/UinputAccess.hpp"

#include <algorithm>
#include <fstream>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orlen {

namespace {

bool userHasGroup(gid_t group) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // With too small an array getgrouplist returns -1 and puts the needed size in `count`: for 80
    // groups it goes from 64 to 80 and the second call fits. A count that did not grow ends the
    // search instead of looping forever.
    while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
        if (count <= static_cast<int>(groups.size())) return false;
        groups.resize(static_cast<std::size_t>(count));
    }
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool processHasGroup(gid_t group) {
    // The effective group is checked on its own because getgroups may leave it out of its list.
    if (getegid() == group) return true;
    int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    count = getgroups(count, groups.data());
    if (count < 0) return false;
    groups.resize(static_cast<std::size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

}  // namespace

UinputAccess UinputAccess::probe(const std::filesystem::path& device) {
    UinputAccess access;
    int fd = ::open(device.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        access.writable = true;
        return access;
    }
    struct stat st{};
    // stat needs no permission on the device itself, so its group can be read after a refused
    // open. With no device both flags stay false.
    if (::stat(device.c_str(), &st) != 0) return access;
    access.groupPending = userHasGroup(st.st_gid) && !processHasGroup(st.st_gid);
    return access;
}

std::vector<std::string> UinputAccess::deviceNames(const std::filesystem::path& inputClass) {
    std::vector<std::string> names;
    std::error_code ec;
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(inputClass, ec)) folders.push_back(entry.path());
    // A directory is listed in no fixed order. The sort is by text, so "input10" comes before
    // "input2".
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) {
        std::ifstream in(folder / "name");
        std::string line;
        if (in && std::getline(in, line)) names.push_back(line);
    }
    return names;
}

}  // namespace orlen
