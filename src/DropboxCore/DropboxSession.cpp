/*
 * Puts together what a Dropbox API caller needs: the base address, resolved by ServiceBase from
 * the setting, the default and the environment variable, and a newly made HTTP client.
 */
#include "DropboxCore/DropboxSession.hpp"

#include "DropboxCore/DropboxAPI.hpp"
#include "Platform/Log.hpp"
#include "DropboxCore/DropboxCoreSettings.hpp"

namespace orlen {

ServiceBase DropboxSession::configuredBase(const Defaults& settings, const EnvMap& environment) {
    return ServiceBase::configured(settings, DropboxCoreSettings::apiBase, defaultBase, environment, baseVariable);
}

DropboxSession DropboxSession::configured(const Defaults& settings, const EnvMap& environment) {
    HttpClient::Options options;
    // The wait margin is added so that the idle limit falls after the API's default timeout.
    options.idleTimeout = DropboxAPI::defaultTimeout + DropboxAPI::waitMargin;
    return {std::make_shared<HttpClient>(std::move(options)), configuredBase(settings, environment)};
}

}  // namespace orlen
