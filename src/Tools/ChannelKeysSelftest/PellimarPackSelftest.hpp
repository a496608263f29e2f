#pragma once
// The self-test of the command launcher's pack rules.
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/PellimarPack.hpp"

namespace orlen {

struct PellimarPackSelftest : PellimarPack {
    // The shipped pack's bytes (nullopt when it could not be read): its
    // problems, its bare-query channel rows, and the decoys.
    static std::vector<std::string> selftest(const std::optional<std::string>& pack);
};

}  // namespace orlen
