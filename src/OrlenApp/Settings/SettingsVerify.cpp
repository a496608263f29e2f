/*
 * Turns an environment map into render switches, where a variable set to the empty text counts as
 * off.
 */
#include "Settings/SettingsVerify.hpp"

namespace orlen {

namespace {

bool switchedOn(const EnvMap& environment, const char* name) {
    const auto value = lookup(environment, name);
    return value && !value->empty();
}

}  // namespace

SettingsVerify SettingsVerify::read(const EnvMap& environment) {
    SettingsVerify verify;
    verify.settingsRender = switchedOn(environment, settingsRenderVariable);
    // One switch that is on settles the answer, so the loop stops there.
    for (const char* name : {"ORLEN_VERIFY_SETTINGS_RENDER", "ORLEN_VERIFY_SIDEBAR_RENDER", "ORLEN_VERIFY_HOME_RENDER",
                             "ORLEN_VERIFY_COMINGSOON_RENDER"}) {
        if (switchedOn(environment, name)) {
            verify.anyRender = true;
            break;
        }
    }
    // An absent variable compares unequal, so it reads as false.
    verify.accountSignedIn = lookup(environment, "ORLEN_VERIFY_ACCOUNT") == "signed-in";
    return verify;
}

}  // namespace orlen
