#include "DropboxCore/DropboxSession.hpp"

#include "DropboxCore/DropboxAPI.hpp"
#include "Platform/Log.hpp"

namespace orlen {

ServiceBase DropboxSession::configuredBase(const Defaults& settings, const EnvMap& environment) {
    return ServiceBase::configured(settings, baseSetting, defaultBase, environment, baseVariable);
}

DropboxSession DropboxSession::configured(const Defaults& settings, const EnvMap& environment) {
    HttpClient::Options options;
    options.idleTimeout = DropboxAPI::defaultTimeout + DropboxAPI::waitMargin;
    return {std::make_shared<HttpClient>(std::move(options)), configuredBase(settings, environment)};
}

}  // namespace orlen
