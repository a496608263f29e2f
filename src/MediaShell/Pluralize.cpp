#include "MediaShell/Pluralize.hpp"

namespace orlen {

std::string Pluralize::items(std::int64_t count) { return count == 1 ? "1 item" : std::to_string(count) + " items"; }

}  // namespace orlen
