#pragma once
// The self-test of the stream login format.
#include <string>
#include <vector>

#include "ChannelKeys/StreamLoginContract.hpp"

namespace orlen {

struct StreamLoginContractSelftest : StreamLoginContract {
    // The format's checks; the failure lines, none when everything holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
