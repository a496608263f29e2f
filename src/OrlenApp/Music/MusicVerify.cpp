/*
 * Turns the flag on for the exact value "1"; unset or "true" leaves it off.
 */
#include "Music/MusicVerify.hpp"

namespace orlen {

MusicVerify MusicVerify::read(const EnvMap& environment) {
    MusicVerify v;
    auto value = lookup(environment, variable);
    v.verifying = value && *value == "1";
    return v;
}

}  // namespace orlen
