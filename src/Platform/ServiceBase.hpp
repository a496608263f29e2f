#pragma once
// The base address of an outside service: a scheme, a host and an optional
// port, nothing more. It comes from a setting, else the service's public
// default; plain http is accepted only for a loopback host (keys and queries
// ride in the address), and a value that does not read is logged and the
// default holds.
#include <optional>
#include <string>
#include <string_view>

#include "Core/Setting.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class Defaults;

struct ServiceBase {
    std::string scheme;  // "http" or "https"
    std::string host;    // without brackets for an IPv6 address
    int port = 0;        // 0: the scheme's own

    // "https://api.example.org", "http://127.0.0.5:8080", "http://[::1]:9".
    std::string origin() const;
    // localhost, 127.0.0.0/8 or ::1.
    bool isLoopback() const;

    // nullopt, with the reason in `why`, for anything but scheme://host[:port]
    // with an optional final "/", and for plain http to a host not on loopback.
    static std::optional<ServiceBase> parse(std::string_view text, std::string* why = nullptr);

    // A path below a service's root: unreserved characters and "/", not
    // starting with "/" ("search/movie", "shows/82").
    static bool isPlainPath(std::string_view path);

    // The value of `setting`, else `fallback` (an empty value is none). A
    // refused value is logged with its reason, never with its text (an
    // address may carry a user name and password).
    static ServiceBase configured(const Defaults& settings, const Setting<std::string>& setting,
                                  std::string_view fallback);
    static ServiceBase configured(const Defaults& settings, const KeyedSetting<std::string>& setting,
                                  std::string_view fallback);
    // The same, after the environment's `variable`, which wins when it reads.
    static ServiceBase configured(const Defaults& settings, const Setting<std::string>& setting,
                                  std::string_view fallback, const EnvMap& environment, const char* variable);

private:
    static ServiceBase configured(const Defaults& settings, const std::string& key, std::string_view fallback);
};

}  // namespace orlen
