#pragma once
// The self-tests of the sign-in roads (MarivoneSignIns): the return-link
// rules on a made-up pending sign-in, and the reasons a sign-in from this
// computer would not come back by itself. Each answers its failure lines and
// leaves the sign-ins as it found them.
#include <string>
#include <vector>

#include "MarivoneAccount/MarivoneSignIns.hpp"

namespace marivone {

struct MarivoneSignInsSelftest {
    // The return-link rules, with no request and no keyring use.
    static std::vector<std::string> browserCallback(MarivoneSignIns& signIns);
    // The one-click reasons: an unwired return link and a missing scheme are
    // each named, a wired return link and a given scheme are not, and a
    // scheme is named in lower case.
    static std::vector<std::string> oneClick(MarivoneSignIns& signIns);
};

}  // namespace marivone
