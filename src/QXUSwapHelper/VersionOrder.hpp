#pragma once
// The order of two dotted version texts, part by part as numbers of any
// length (never converted to a machine integer).
#include <optional>
#include <string>

namespace qx {

// 1 when `a` is the higher version, -1 when `b` is, 0 when equal; nullopt
// when either is absent or not digits separated by single full stops.
std::optional<int> vcmp(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace qx
