/*
 * Walks the node folder and compares each HID_UNIQ value, made canonical, with the address, which
 * must be canonical already. A missing folder or an unreadable node is no error: it simply yields
 * no match.
 */
#include "OrlenApp/SiriRemote/RemoteInputNodes.hpp"

#include <fstream>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"

namespace orlen {

bool RemoteInputNodes::has(const std::string& address) const {
    std::error_code error;
    std::filesystem::directory_iterator nodes(root_, error), end;
    for (; !error && nodes != end; nodes.increment(error)) {
        std::ifstream uevent(nodes->path() / "device" / "uevent");
        std::string line;
        while (std::getline(uevent, line)) {
            constexpr std::string_view key = "HID_UNIQ=";
            if (line.starts_with(key) && SiriRemotePairingPolicy::canonicalAddress(line.substr(key.size())) == address)
                return true;
        }
    }
    return false;
}

}  // namespace orlen
