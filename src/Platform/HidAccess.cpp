#include "Platform/HidAccess.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

std::optional<bool> HidIdentityMemory::remote(const std::string& name, ino_t inode) const {
    const std::lock_guard hold(lock_);
    const auto found = known_.find(name);
    if (found == known_.end() || found->second.first != inode) return std::nullopt;
    return found->second.second;
}

void HidIdentityMemory::remember(const std::string& name, ino_t inode, bool remote) {
    const std::lock_guard hold(lock_);
    known_[name] = {inode, remote};
}

bool SystemHidAccess::granted() const {
    // Called on every settings refresh and launch check, so it walks the class
    // folder once and asks the kernel about each remote node's permission
    // without opening it: no device is opened just to learn whether it could be.
    bool any = false;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(paths_.sysClass.c_str()), ::closedir);
    if (DIR* folder = listing.get()) {
        const FileDescriptor dev(::open(paths_.dev.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        bool refused = false;
        std::string why;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strncmp(entry->d_name, "hidraw", 6) != 0) continue;
            auto remote = entry->d_ino ? memory_->remote(entry->d_name, entry->d_ino) : std::nullopt;
            if (!remote) {
                const auto id = HidRemoteIds::identify(::dirfd(folder), entry->d_name, nullptr, &why);
                if (!id) continue;  // unreadable now: asked again next time
                remote = HidRemoteIds::isRemote(*id);
                if (entry->d_ino) memory_->remember(entry->d_name, entry->d_ino, *remote);
            }
            if (!*remote) continue;  // not a remote: never looked at
            any = true;
            if (!dev || ::faccessat(dev.get(), entry->d_name, R_OK, AT_EACCESS) != 0) {
                refused = true;
                break;
            }
        }
        if (refused) return false;
    }
    if (any) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(rulesFile(), ec);
}

bool SystemHidAccess::hwdbInstalled() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(hwdbFile(), ec);
}

}  // namespace orlen
