#include "ChannelKeys/SiriRemotePairingPolicy.hpp"

#include <algorithm>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {
bool hexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}  // namespace

std::optional<std::string> SiriRemotePairingPolicy::canonicalAddress(std::string_view text) {
    // ASCII lower-casing is enough: no other character lower-cases to a
    // hexadecimal digit, so byte lengths decide as character counts would.
    std::string s = Ascii::lower(text);
    std::string out;
    if (s.size() == 12 && hexDigits(s)) {
        for (std::size_t i = 0; i < 12; i += 2) {
            if (i) out += ':';
            out.append(s, i, 2);
        }
        return out;
    }
    if (s.size() != 17 || (s[2] != ':' && s[2] != '-')) return std::nullopt;
    const char separator = s[2];
    // Six pairs, each followed by the one separator but the last.
    for (std::size_t i = 0; i < 6; ++i) {
        std::string_view pair(s.data() + 3 * i, 2);
        if (!hexDigits(pair)) return std::nullopt;
        if (i < 5 && s[3 * i + 2] != separator) return std::nullopt;
        if (i) out += ':';
        out += pair;
    }
    return out;
}

bool SiriRemotePairingPolicy::shouldAutoRelease(bool remoteOnThisMac, bool canPressPane, bool alreadyTried) {
    return remoteOnThisMac && canPressPane && !alreadyTried;
}

}  // namespace orlen
