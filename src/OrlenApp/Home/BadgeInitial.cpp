/*
 * Chooses between two names and reduces the choice to an upper-cased initial, with an empty string
 * wherever none can be had.
 */
#include "Home/BadgeInitial.hpp"

#include <glib.h>

#include "I18n/CaseMapping.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

std::string BadgeInitial::name(const std::string& myPeerName, const std::string& realName) {
    if (!myPeerName.empty()) return myPeerName;
    return realName == "Unknown" ? std::string() : realName;
}

std::string BadgeInitial::initial(const std::string& name) {
    // Checked first, so `upperInitial` gets only non-empty, valid text.
    if (name.empty() || !unicode::isValidUTF8(name)) return {};
    return unicode::upperInitial(name);
}

std::string BadgeInitial::systemRealName() {
    const char* name = g_get_real_name();
    return name ? name : "";
}

}  // namespace orlen
