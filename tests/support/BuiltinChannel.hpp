#pragma once
// A built-in channel by id, for tests that need one and no user sites.
#include <optional>
#include <string>

#include "ChannelModel/ChannelCatalog.hpp"

namespace orlen::test {

inline std::optional<orlen::Channel> builtinChannel(const std::string& id) {
    for (const auto& c : orlen::ChannelCatalog::builtin())
        if (c.id == id) return c;
    return std::nullopt;
}

}  // namespace orlen::test
