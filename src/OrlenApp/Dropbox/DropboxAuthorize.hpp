#pragma once
// The rules of one Dropbox sign-in (OAuth 2 authorization code with PKCE, a
// public client): the verifier, challenge and state of an attempt, the
// authorize page's address, which callback link is accepted, and the token
// endpoint's form body.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/ServiceBase.hpp"

namespace orlen {

struct DropboxAuthorize {
    static constexpr std::string_view redirectURI = "orlen://dropbox-auth";
    static constexpr std::string_view callbackScheme = "orlen";
    static constexpr std::string_view callbackHost = "dropbox-auth";

    // What one attempt checks its callback and exchanges its code with.
    struct Attempt {
        std::string verifier;   // 86 characters of base64url
        std::string challenge;  // base64url SHA-256 of the verifier, 43 characters
        std::string state;      // 32 characters of base64url
    };
    static Attempt newAttempt();
    // `bytes` random bytes as base64url without padding.
    static std::string randomURLSafe(std::size_t bytes);
    static std::string challenge(std::string_view verifier);

    // "/oauth2/authorize" on `web` with client_id, response_type, code_challenge,
    // code_challenge_method, token_access_type, redirect_uri and state, in that order.
    static std::string page(const ServiceBase& web, std::string_view appKey, const Attempt& attempt);
    // The code of a callback link: scheme "orlen", host "dropbox-auth", a
    // "state" equal to `state` (compared in constant time) and a non-empty
    // "code"; none otherwise.
    static std::optional<std::string> acceptedCode(std::string_view link, std::string_view state);

    // Fields joined as name=value with "&", every byte of a value but ASCII
    // letters and digits percent-escaped.
    static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
};

}  // namespace orlen
