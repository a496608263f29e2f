/*
 * Looks the switches up in the environment map; for the layout the key's presence counts and not
 * its text, whereas "true" leaves either of the other two off.
 */
#include "ComingSoonScreen/ComingSoonVerify.hpp"

namespace orlen {

ComingSoonVerify ComingSoonVerify::read(const EnvMap& environment) {
    const auto exactlyOne = [&](const char* name) {
        auto it = environment.find(name);
        return it != environment.end() && it->second == "1";
    };
    ComingSoonVerify out;
    if (auto it = environment.find(layoutVariable); it != environment.end()) out.forcedLayout = it->second;
    out.verifying = exactlyOne(variable) || exactlyOne(pressVariable) || out.forcedLayout.has_value();
    return out;
}

}  // namespace orlen
