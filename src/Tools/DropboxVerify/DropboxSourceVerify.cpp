/*
 * Maps environment variables to the run switches of the Dropbox source. The folder and the report
 * path stay optionals, so set-but-empty differs from unset, while the render switches go through a
 * helper that treats both as off.
 */
#include "DropboxVerify/DropboxSourceVerify.hpp"

#include "MusicVerify/MusicVerify.hpp"

namespace orlen {

namespace {

bool nonEmpty(const EnvMap& environment, const char* name) {
    auto value = lookup(environment, name);
    return value && !value->empty();
}

}  // namespace

DropboxSourceRun DropboxSourceVerify::read(const EnvMap& environment) {
    DropboxSourceRun verify;
    verify.verifyFolder = lookup(environment, "ORLEN_VERIFY_DROPBOX");
    verify.speakerReport = lookup(environment, "ORLEN_VERIFY_SPEAKER");
    verify.renderSampling = nonEmpty(environment, "ORLEN_VERIFY_SETTINGS_RENDER");
    bool anyRender = false;
    for (const char* name : {"ORLEN_VERIFY_SETTINGS_RENDER", "ORLEN_VERIFY_SIDEBAR_RENDER", "ORLEN_VERIFY_HOME_RENDER",
                             "ORLEN_VERIFY_COMINGSOON_RENDER"})
        anyRender = anyRender || nonEmpty(environment, name);
    // A folder set to empty text still stops writes; the headless variable stops them as exactly
    // "1", so "0" or "true" does not.
    verify.writesPreferences = !anyRender && !verify.verifyFolder &&
                               lookup(environment, "ORLEN_VERIFY_HEADLESS") != std::optional<std::string>("1");
    verify.reportsMusic = MusicVerify::read(environment).verifying;
    return verify;
}

}  // namespace orlen
