#pragma once
// The self-test of ProtectedVideo: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/ProtectedVideo.hpp"

namespace orlen {

struct ProtectedVideoSelftest : ProtectedVideo {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
