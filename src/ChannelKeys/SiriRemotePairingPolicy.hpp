#pragma once
// Two rules of giving an Apple TV remote to this computer and back: the one
// text form of a Bluetooth address (the key of a durable remote, the stored
// enrollment, the match of a device row in the Bluetooth settings), and when a
// remote may be released from this computer without asking.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SiriRemotePairingPolicy {
    // Six groups of two lower-case hexadecimal digits joined by ":", from
    // twelve bare hexadecimal digits or six pairs all separated by ":" or all
    // by "-", in any letter case. Nothing is trimmed; anything else gives none.
    static std::optional<std::string> canonicalAddress(std::string_view text);

    // Only once, only for a remote on this computer, only when the settings
    // pane can be pressed.
    static bool shouldAutoRelease(bool remoteOnThisMac, bool canPressPane, bool alreadyTried);

    using Canonicalizer = std::function<std::optional<std::string>(std::string_view)>;
};

}  // namespace orlen
