/*
 * Splits one variable into two modes: "1" selects the fixtures, while "live:42" leaves "42" as the
 * live text.
 */
#include "UpNextVerify/UpNextVerify.hpp"

namespace orlen {

UpNextRun UpNextVerify::read(const EnvMap& environment) {
    UpNextRun verify;
    auto value = lookup(environment, variable);
    if (!value) return verify;
    verify.fixtures = *value == "1";
    if (value->starts_with(livePrefix)) verify.live = value->substr(std::string_view(livePrefix).size());
    return verify;
}

}  // namespace orlen
