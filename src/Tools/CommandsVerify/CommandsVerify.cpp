/*
 * Takes the settings-render switch from SettingsVerify's reading of the same environment, so the
 * rule is not repeated here.
 */
#include "CommandsVerify/CommandsVerify.hpp"

#include "SettingsVerify/SettingsVerify.hpp"

namespace orlen {

CommandsVerify CommandsVerify::read(const EnvMap& environment) {
    CommandsVerify v;
    v.settingsRender = SettingsVerify::read(environment).settingsRender;
    return v;
}

}  // namespace orlen
