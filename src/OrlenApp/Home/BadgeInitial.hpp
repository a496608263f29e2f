#pragma once
// The letter on the round badge that stands for this computer's user (the
// tab strip's and the icon strip's): the first character of the household
// name this computer goes by, else of the user's real name, upper-cased.
#include <string>

namespace orlen {

struct BadgeInitial {
    // The name the badge stands for: `myPeerName`, else `realName`; the real
    // name the system gives when none is set ("Unknown") counts as empty.
    static std::string name(const std::string& myPeerName, const std::string& realName);
    // The first user-perceived character of `name`, upper-cased ("ß" gives "SS").
    static std::string initial(const std::string& name);
    static std::string of(const std::string& myPeerName, const std::string& realName) {
        return initial(name(myPeerName, realName));
    }
    // The user's real name as the system gives it.
    static std::string systemRealName();
};

}  // namespace orlen
