#pragma once
// What carries the Dropbox API's requests: the HTTP client and the API's base
// address. The address comes from the environment ("ORLEN_DROPBOX_API_BASE"),
// else the setting "orlen.dropbox.apiBase", else Dropbox's own API host; plain
// http is taken only for a loopback host.
#include <memory>

#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/ServiceBase.hpp"

namespace orlen {

class Defaults;

struct DropboxSession {
    static constexpr const char* baseVariable = "ORLEN_DROPBOX_API_BASE";
    static constexpr const char* defaultBase = "https://api.dropboxapi.com";

    std::shared_ptr<HttpClient> client;
    ServiceBase apiBase;

    static ServiceBase configuredBase(const Defaults& settings, const EnvMap& environment);
    // A client of its own over the configured base. Its silence limit is a
    // whole request's limit: a long listing may think before its first byte.
    static DropboxSession configured(const Defaults& settings, const EnvMap& environment);
};

}  // namespace orlen
