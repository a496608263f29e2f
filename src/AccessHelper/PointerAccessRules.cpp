#include "AccessHelper/PointerAccessRules.hpp"

#include "AccessHelper/RemoteAccessRules.hpp"
#include "Platform/DeviceAccess.hpp"

namespace orlen {

std::string PointerAccessRules::udevRules() { return DeviceAccess::pointerRule; }

std::string PointerAccessRules::modules() { return "uinput\n"; }

std::optional<std::string> PointerAccessRules::install(const std::filesystem::path& root) {
    return RemoteAccessRules::writeFiles(root, {{rulesPath, udevRules()}, {modulesPath, modules()}});
}

std::optional<std::string> PointerAccessRules::remove(const std::filesystem::path& root) {
    return RemoteAccessRules::removeFiles(root, {rulesPath, modulesPath});
}

}  // namespace orlen
