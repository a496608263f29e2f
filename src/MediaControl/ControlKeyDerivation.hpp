#pragma once
// The pairing key and its proof, computed the same way on the phone and here.
//
//   key   = HKDF-SHA256(ikm = UTF-8 of the code, salt = clientNonce || serverNonce,
//                       info = ControlProtocolLabels::keyDerivationInfo, 32 bytes)
//   proof = HMAC-SHA256(key, ControlProtocolLabels::proofLabel || serverNonce)
//
// The code is the six digits shown on screen (code mode) or the 64-character
// AccountPairingCode (account mode). Nonces are the raw decoded bytes.
#include <string_view>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

struct ControlKeyDerivation {
    // The HKDF info label as bytes.
    static ByteView info();

    static Bytes derive(std::string_view code, ByteView clientNonce, ByteView serverNonce);
    static Bytes confirmProof(ByteView key, ByteView serverNonce);
    // True only when `proof` is exactly the 32 proof bytes, compared in
    // constant time; never fails.
    static bool isValidProof(ByteView proof, ByteView key, ByteView serverNonce);
};

}  // namespace orlen
