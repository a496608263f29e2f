#pragma once
// The self-test of PageMessage: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/PageMessage.hpp"

namespace orlen {

struct PageMessageSelftest : PageMessage {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
