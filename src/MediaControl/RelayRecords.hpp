#pragma once
// The records that travel sealed through the relay: a phone's request and this
// machine's reply, as compact JSON. Bodies are carried as unpadded base64url.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orlen {

struct RelayRequest {
    std::string m;                           // method, upper-case
    std::string p;                           // path with its query
    std::map<std::string, std::string> h;    // header names lower-case
    std::string b;                           // body, unpadded base64url

    // Upper-cases the method, lower-cases every header name (of names equal
    // but for case, one value survives) and encodes the body.
    static RelayRequest make(std::string_view method, std::string_view path,
                             const std::map<std::string, std::string>& headers, std::string_view body);

    // The decoded body; nothing when `b` is not base64url (or base64).
    std::optional<std::string> body() const;

    // {"m","p","h","b"} in that order, compact. Throws std::invalid_argument
    // for text that is not UTF-8.
    std::string json() const;
    // Every key present and of its type; unknown members ignored.
    static std::optional<RelayRequest> fromJson(std::string_view text);

    bool operator==(const RelayRequest&) const = default;
};

struct RelayReply {
    std::int64_t s = 0;   // HTTP status
    std::string b;        // body, unpadded base64url

    static RelayReply make(int status, std::string_view body);
    std::optional<std::string> body() const;

    std::string json() const;
    static std::optional<RelayReply> fromJson(std::string_view text);

    bool operator==(const RelayReply&) const = default;
};

}  // namespace orlen
