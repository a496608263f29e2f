#pragma once
// Fixed labels of the pairing exchange that the phone and this machine must
// share byte for byte. They are ASCII; the bytes are the characters below with
// no terminator. See docs/control-protocol.md for the phone side.
#include <string_view>

namespace orlen::ControlProtocolLabels {

// HKDF-SHA256 "info" of the pairing key (16 characters).
inline constexpr std::string_view keyDerivationInfo = "orlen-pairkey-v1";
// Prefix of the pairing proof: HMAC-SHA256(key, proofLabel || serverNonce)
// (7 characters).
inline constexpr std::string_view proofLabel = "pair-ok";
// Message of the account-mode code: hex(HMAC-SHA256(accountSecret,
// accountCodeLabel)) (21 characters).
inline constexpr std::string_view accountCodeLabel = "orlen-account-pair-v1";

static_assert(keyDerivationInfo.size() == 16);
static_assert(proofLabel.size() == 7);
static_assert(accountCodeLabel.size() == 21);

}  // namespace orlen::ControlProtocolLabels
