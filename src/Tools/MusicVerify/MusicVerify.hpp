#pragma once
// The music library's verification switch, read once from the environment
// the entry hands down: the only code of the folder that names its variable.
#include <filesystem>
#include <optional>
#include <string_view>

#include "Platform/Environment.hpp"

namespace orlen {

struct MusicVerify {
    static constexpr const char* variable = "ORLEN_VERIFY_MUSIC";
    // The store's home in the verification mode: its own database and covers,
    // made from nothing, apart from a normal run's.
    static constexpr std::string_view home = "/tmp/orlen-verify-music";

    // ORLEN_VERIFY_MUSIC is exactly "1".
    bool verifying = false;

    // The store's private home when verifying, else none.
    std::optional<std::filesystem::path> privateHome() const;

    static MusicVerify read(const EnvMap& environment);
};

}  // namespace orlen
