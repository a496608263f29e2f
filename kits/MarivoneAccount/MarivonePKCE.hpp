#pragma once
// Proof key for the code exchange (RFC 7636, method "S256"): a verifier of 32
// random bytes and its challenge, both as unpadded base64url (43 characters
// of A-Z a-z 0-9 "-" "_").
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marivone {

struct MarivonePKCE {
    // Fills `count` bytes; false when the source has none to give.
    using RandomSource = std::function<bool(std::uint8_t* out, std::size_t count)>;
    // OpenSSL's secure random generator.
    static bool systemRandom(std::uint8_t* out, std::size_t count);

    // None when the source fails: no other source stands in, since a
    // fallback key would come from the same generator.
    static std::optional<std::string> verifier(const RandomSource& random);
    static std::optional<std::string> verifier() { return verifier(systemRandom); }
    // base64url(SHA-256(verifier)).
    static std::string challenge(std::string_view verifier);
};

}  // namespace marivone
