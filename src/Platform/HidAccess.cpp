#include "Platform/HidAccess.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

bool SystemHidAccess::granted() const {
    bool any = false;
    for (const auto& name : HidRemoteIds::list(paths_)) {
        std::string why;
        if (!HidRemoteIds::read(paths_, name, &why)) continue;  // not a remote: never opened
        any = true;
        FileDescriptor fd(::open((paths_.dev / name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd) return false;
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
