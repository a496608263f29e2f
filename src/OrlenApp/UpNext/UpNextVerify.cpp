/*
 * Turns one environment value into two switches that are never both set, since no value is both
 * "1" and live-prefixed.
 */
#include "UpNext/UpNextVerify.hpp"

namespace orlen {

UpNextVerify UpNextVerify::read(const EnvMap& environment) {
    UpNextVerify verify;
    auto value = lookup(environment, variable);
    if (!value) return verify;
    verify.fixtures = *value == "1";
    if (value->starts_with(livePrefix)) verify.live = value->substr(std::string_view(livePrefix).size());
    return verify;
}

}  // namespace orlen
