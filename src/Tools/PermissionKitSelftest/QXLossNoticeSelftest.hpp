#pragma once
// The loss notice's rules on their own cases: one notice per episode of a
// loss, and which permissions that read off count as lost.
#include <functional>
#include <string>

#include "PermissionKit/QXLossNotice.hpp"

namespace qx {

struct QXLossNoticeSelftest : QXLossNotice {
    // `check` gets each label and whether it held.
    static void selftest(const std::function<void(const std::string&, bool)>& check);
};

}  // namespace qx
