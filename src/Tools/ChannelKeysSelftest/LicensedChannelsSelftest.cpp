/*
 * Tests one set from both sides: a protected channel must be in it, while three free ones and an
 * id it does not know must stay out, so an unknown channel counts as not always encrypted.
 */
#include "ChannelKeysSelftest/LicensedChannelsSelftest.hpp"

namespace orlen {

std::vector<std::string> LicensedChannelsSelftest::selftest() {
    std::vector<std::string> out;
    if (!alwaysEncrypted().contains("primevideo"))
        out.push_back("decoy: an unprotected Prime Video stream passed as the feature");
    for (const char* id : {"youtube", "tubi", "crunchyroll"})
        if (alwaysEncrypted().contains(id))
            out.push_back(std::string("control: ") + id + " is free and unencrypted, and its reading was rejected");
    if (alwaysEncrypted().contains("somethingnew"))
        out.push_back("decoy: an unknown channel was assumed to encrypt its films");
    return out;
}

}  // namespace orlen
