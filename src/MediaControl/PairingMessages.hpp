#pragma once
// The four JSON messages of pairing: POST "/pair/v1/start" and its answer,
// POST "/pair/v1/confirm" and its answer. Decoding needs every required key
// with a value of the right type (absent otherwise) and ignores unknown keys;
// absent optionals are left out when encoding. Nonces and proofs travel as
// base64url (read leniently, see ControlBytes::fromBase64URL).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

struct PairStartRequest {
    std::string clientNonce;  // at least 8 random bytes in base64url
    std::string deviceId;     // 1 to 128 characters
    std::string deviceName;   // 1 to 128 characters

    nlohmann::json toJson() const;
    static std::optional<PairStartRequest> fromJson(const nlohmann::json& object);

    // The decoded client nonce after the request's own rules; throws
    // malformedRequest("clientNonce") for a nonce that does not decode or holds
    // fewer than 8 bytes, then malformedRequest("device") for an id or name
    // that is empty or longer than 128 characters.
    Bytes validated() const;

    bool operator==(const PairStartRequest&) const = default;
};

struct PairStartResponse {
    std::string serverNonce;                     // 16 random bytes in base64url, 22 characters; names the exchange
    std::optional<std::string> certFingerprint;  // lower-case hex SHA-256 of the server certificate; absent without TLS
    std::string macName;

    nlohmann::json toJson() const;
    static std::optional<PairStartResponse> fromJson(const nlohmann::json& object);
    bool operator==(const PairStartResponse&) const = default;
};

struct PairConfirmRequest {
    std::string deviceId;     // as in the start request
    std::string serverNonce;  // exactly as received; compared as text
    std::string proof;        // the 32-byte proof in base64url
    std::optional<std::string> mode;  // "account" selects account mode

    // Exactly "account"; anything else (also "Account") is code mode.
    bool isAccountMode() const { return mode && *mode == "account"; }

    nlohmann::json toJson() const;
    static std::optional<PairConfirmRequest> fromJson(const nlohmann::json& object);
    bool operator==(const PairConfirmRequest&) const = default;
};

struct PairConfirmResponse {
    bool paired = false;
    std::string macName;

    nlohmann::json toJson() const;
    static std::optional<PairConfirmResponse> fromJson(const nlohmann::json& object);
    bool operator==(const PairConfirmResponse&) const = default;
};

}  // namespace orlen
