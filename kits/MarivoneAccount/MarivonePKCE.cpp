/*
 * Makes the two halves of a proof key: verifier() encodes fresh random bytes as text, and
 * challenge() hashes that text.
 */
#include "MarivoneAccount/MarivonePKCE.hpp"

#include <openssl/rand.h>

#include "Core/Base64.hpp"
#include "Core/Sha256.hpp"

namespace marivone {

bool MarivonePKCE::systemRandom(std::uint8_t* out, std::size_t count) {
    // RAND_bytes() reports failure as 0 or -1, so success is tested against exactly 1.
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

std::optional<std::string> MarivonePKCE::verifier(const RandomSource& random) {
    orlen::Bytes bytes(32);
    if (!random || !random(bytes.data(), bytes.size())) return std::nullopt;
    return orlen::Base64::encodeURL(bytes);
}

std::string MarivonePKCE::challenge(std::string_view verifier) {
    auto digest = orlen::Sha256::of(verifier);
    return orlen::Base64::encodeURL(orlen::ByteView(digest.data(), digest.size()));
}

}  // namespace marivone
