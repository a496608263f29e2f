#pragma once
// The grant card's own check of its rules, on the main loop: one line on
// `out`, true when every case held. `helper` is the access helper the
// commands name; `placer` the placement under test (none: the card's own).
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>

#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"

namespace qx {

struct QXDragHelperSelftest {
    using Placer = std::function<QXRect(double, const QXRect&, const QXRect&, std::optional<double>)>;
    static bool selftest(std::ostream& out, const std::filesystem::path& helper, Placer placer = {});
    static bool selftest(const std::filesystem::path& helper);
};

}  // namespace qx
