/*
 * Derives the pairing key from the code and both nonces, then makes or checks the proof under that
 * key.
 */
#include "MediaControl/ControlKeyDerivation.hpp"

#include "MediaControl/ControlProtocolLabels.hpp"

namespace orlen {
namespace {

// Shared by confirmProof and isValidProof, so both cover the same bytes: label first, then nonce.
Bytes proofInput(ByteView serverNonce) {
    Bytes input = toBytes(ControlProtocolLabels::proofLabel);
    input.insert(input.end(), serverNonce.begin(), serverNonce.end());
    return input;
}

}  // namespace

ByteView ControlKeyDerivation::info() { return asBytes(ControlProtocolLabels::keyDerivationInfo); }

// The salt order is client nonce, then server nonce; swapping them gives another key, and the
// proofs no longer match.
Bytes ControlKeyDerivation::derive(std::string_view code, ByteView clientNonce, ByteView serverNonce) {
    Bytes salt(clientNonce.begin(), clientNonce.end());
    salt.insert(salt.end(), serverNonce.begin(), serverNonce.end());
    return ControlBytes::hkdfSha256(asBytes(code), salt, info());
}

Bytes ControlKeyDerivation::confirmProof(ByteView key, ByteView serverNonce) {
    auto mac = ControlBytes::hmacSha256(key, proofInput(serverNonce));
    return {mac.begin(), mac.end()};
}

bool ControlKeyDerivation::isValidProof(ByteView proof, ByteView key, ByteView serverNonce) {
    return ControlBytes::isValidHmacSha256(proof, key, proofInput(serverNonce));
}

}  // namespace orlen
