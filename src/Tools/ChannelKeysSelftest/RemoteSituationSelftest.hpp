#pragma once
// The self-test of RemoteSituation's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/RemoteSituation.hpp"

namespace orlen {

struct RemoteSituationSelftest : RemoteSituation {
    // One line per failure ("situation: ", "labels: "); empty is a pass.
    static std::vector<std::string> selftest() { return selftest(labels()); }
    static std::vector<std::string> selftest(const Labels& labels);
};

}  // namespace orlen
