#include "DropboxCore/DropboxSession.hpp"

#include "DropboxCore/DropboxAPI.hpp"
#include "Platform/Log.hpp"

namespace orlen {

ServiceBase DropboxSession::configuredBase(const Defaults& settings, const EnvMap& environment) {
    if (auto text = lookup(environment, baseVariable); text && !text->empty()) {
        std::string why;
        if (auto base = ServiceBase::parse(*text, &why)) return *base;
        Log::line(std::string("ORLEN_DROPBOX ignores the address in ") + baseVariable + " (" + why + "): \"" + *text +
                  "\"");
    }
    return ServiceBase::configured(settings, baseSetting, defaultBase);
}

DropboxSession DropboxSession::configured(const Defaults& settings, const EnvMap& environment) {
    HttpClient::Options options;
    options.idleTimeout = DropboxAPI::defaultTimeout + DropboxAPI::waitMargin;
    return {std::make_shared<HttpClient>(std::move(options)), configuredBase(settings, environment)};
}

}  // namespace orlen
