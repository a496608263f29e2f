#pragma once
// What one computer holds of its channels' sign-ins at one moment: one jar per
// channel website-data store, each with the store's cookies and, when there
// was room, an archive of the store's website data. Plain values; no I/O.
//
// The JSON form is what every sealed sign-in bundle carries, read by the other
// computers of the household, possibly running another build: one object per
// value under the member names below; an absent optional member is left out
// (never null); a missing required member or one of the wrong JSON type fails
// the whole bundle; unknown members are ignored. Times travel as seconds since
// 2001-01-01 00:00:00 UTC (Unix time - 978,307,200), doubles with their
// fraction; here they are Unix seconds. Bytes travel as standard base64.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChannelKeys/SignInFreshness.hpp"
#include "Core/Bytes.hpp"

namespace orlen {

struct SignInBundle {
    // Unix time of 2001-01-01 00:00:00 UTC, the origin of the times of the JSON form.
    static constexpr double referenceEpoch = 978'307'200;

    // One cookie as the channel's cookie store reports it.
    struct Cookie {
        std::string name;                 // "name"
        std::string value;                // "value"
        std::string domain;               // "domain"
        std::string path;                 // "path"
        bool secure = false;              // "secure"
        bool httpOnly = false;            // "httpOnly"
        std::optional<double> expires;    // "expires"; none: lasts the browsing session
        std::optional<std::string> sameSite;  // "sameSite", as the store reports it

        Cookie() = default;
        Cookie(std::string name, std::string value, std::string domain, std::string path, bool secure, bool httpOnly,
               std::optional<double> expires = std::nullopt, std::optional<std::string> sameSite = std::nullopt)
            : name(std::move(name)), value(std::move(value)), domain(std::move(domain)), path(std::move(path)),
              secure(secure), httpOnly(httpOnly), expires(expires), sameSite(std::move(sameSite)) {}

        // Name, domain and path not empty; no ";", "=" or space in the name;
        // and every text one the cookie library takes (UTF-8 without a NUL
        // character). An empty value is allowed.
        bool isWellFormed() const;
        bool operator==(const Cookie&) const = default;
    };

    // One channel's website-data store.
    struct Jar {
        std::string id;                    // "id": the channel id
        std::vector<Cookie> cookies;       // "cookies", in the order captured
        std::optional<Bytes> websiteData;  // "websiteData": the store's archive
        std::optional<std::string> host;   // "host": recorded by the capture; no rule reads it

        Jar() = default;
        Jar(std::string id, std::vector<Cookie> cookies, std::optional<Bytes> websiteData = std::nullopt,
            std::optional<std::string> host = std::nullopt)
            : id(std::move(id)), cookies(std::move(cookies)), websiteData(std::move(websiteData)), host(std::move(host)) {}

        // One stamp per cookie, in cookie order.
        std::vector<SignInFreshness::Stamp> stamps() const;
        // The jar's freshness at `now` (Unix seconds), the jar's id naming the service.
        std::optional<double> session(double now) const;
        bool operator==(const Jar&) const = default;
    };

    std::int64_t version = 1;  // "version": 1 when made here; any integer is read
    double exportedAt = 0;     // "exportedAt"
    std::string fromHost;      // "fromHost": the name of the computer that made it
    std::vector<Jar> channels; // "channels", in the maker's order

    SignInBundle() = default;
    SignInBundle(double exportedAt, std::string fromHost, std::vector<Jar> channels)
        : exportedAt(exportedAt), fromHost(std::move(fromHost)), channels(std::move(channels)) {}

    // What does not fit the JSON form, in words.
    struct DecodeError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Compact UTF-8 JSON. Throws std::invalid_argument for a text that is not
    // UTF-8 or a time that is not finite: such a bundle has no JSON form.
    std::string encode() const;
    // The bundle of a JSON text; throws DecodeError.
    static SignInBundle decode(std::string_view json);

    bool operator==(const SignInBundle&) const = default;
};

}  // namespace orlen
