#pragma once
// A number with a fixed count of decimals, "%.Nf" as the C locale writes it
// (a full stop, whatever the user's locale; rounded to nearest, ties to even
// in binary as printf does).
#include <string>

namespace orlen {

std::string fixedDecimals(double value, int decimals);

}  // namespace orlen
