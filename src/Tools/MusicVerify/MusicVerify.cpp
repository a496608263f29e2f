#include "MusicVerify/MusicVerify.hpp"

namespace orlen {

MusicVerify MusicVerify::read(const EnvMap& environment) {
    MusicVerify v;
    auto value = lookup(environment, variable);
    v.verifying = value && *value == "1";
    return v;
}

std::optional<std::filesystem::path> MusicVerify::privateHome() const {
    if (!verifying) return std::nullopt;
    return std::filesystem::path(home);
}

}  // namespace orlen
