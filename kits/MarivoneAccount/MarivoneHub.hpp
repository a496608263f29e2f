#pragma once
// Which base addresses of the account service the kit sends to. Paths are
// appended to the base and bearer tokens ride in the requests, so only a
// base that keeps them off the open network qualifies: https to any host, or
// plain http to this machine (127.0.0.0/8, ::1 or "localhost").
#include <string_view>

namespace marivone {

struct MarivoneHub {
    static bool accepts(std::string_view hub);
};

}  // namespace marivone
