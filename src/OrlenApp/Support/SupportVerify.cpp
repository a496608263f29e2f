/*
 * Accepts a support folder override only when the headless variable is exactly "1" and the folder
 * is not empty.
 */
#include "Support/SupportVerify.hpp"

namespace orlen {

SupportVerify SupportVerify::read(const EnvMap& environment) {
    SupportVerify v;
    auto folder = lookup(environment, supportVariable);
    if (lookup(environment, headlessVariable) == "1" && folder && !folder->empty()) v.supportOverride = *folder;
    return v;
}

}  // namespace orlen
