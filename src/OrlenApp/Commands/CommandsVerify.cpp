/*
 * Reads the render switch, treating an unset variable and an empty one alike as off.
 */
#include "Commands/CommandsVerify.hpp"

namespace orlen {

CommandsVerify CommandsVerify::read(const EnvMap& environment) {
    CommandsVerify v;
    v.settingsRender = !lookup(environment, settingsRenderVariable).value_or("").empty();
    return v;
}

}  // namespace orlen
