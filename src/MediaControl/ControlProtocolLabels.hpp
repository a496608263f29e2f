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

// Prefix of the account secret a computer publishes to its household:
// HMAC-SHA256(root pairing secret, accountSecretLabel || lower-case e-mail)
// (24 characters).
inline constexpr std::string_view accountSecretLabel = "orlen-account-secret-v01";

static_assert(keyDerivationInfo.size() == 16);
static_assert(proofLabel.size() == 7);
static_assert(accountCodeLabel.size() == 21);
static_assert(accountSecretLabel.size() == 24 && accountSecretLabel != accountCodeLabel);

// Relay labels. Each keeps one use of a pairing's shared key apart from the
// others; the phone uses the same bytes.
//   room  = first 16 bytes, as hex, of HMAC-SHA256(key, relayRoomLabel)
//   proof = hex HMAC-SHA256(key, relayMacProofLabel || room)
//   seal key of a direction = HKDF-SHA256(key, no salt, relaySealLabel || tag)
//   request AAD = relayRequestAADLabel || room
//   reply AAD   = relayReplyAADLabel || room || " " || hex SHA-256(sealed request)
inline constexpr std::string_view relayRoomLabel = "orlen-relay-room-v1";
inline constexpr std::string_view relayMacProofLabel = "orlen-relay-mac-v1 ";
inline constexpr std::string_view relaySealLabel = "orlen-relay-seal-v1 ";
inline constexpr std::string_view relayRequestAADLabel = "orlen-relay-req-v1 ";
inline constexpr std::string_view relayReplyAADLabel = "orlen-relay-rep-v1 ";
// Tags of the two seal directions (three lower-case letters each).
inline constexpr std::string_view relayRequestTag = "req";
inline constexpr std::string_view relayReplyTag = "rep";

static_assert(relayRoomLabel.size() == 19 && relayRoomLabel.back() != ' ');
static_assert(relayMacProofLabel.size() == 19 && relayMacProofLabel.back() == ' ');
static_assert(relaySealLabel.size() == 20 && relaySealLabel.back() == ' ');
static_assert(relayRequestAADLabel.size() == 19 && relayRequestAADLabel.back() == ' ');
static_assert(relayReplyAADLabel.size() == 19 && relayReplyAADLabel.back() == ' ');
static_assert(relayRequestTag.size() == 3 && relayReplyTag.size() == 3 && relayRequestTag != relayReplyTag);
static_assert(relayRoomLabel != relayMacProofLabel && relayRequestAADLabel != relayReplyAADLabel &&
              relayRoomLabel != relayRequestAADLabel && relayRoomLabel != relayReplyAADLabel &&
              relayMacProofLabel != relayRequestAADLabel && relayMacProofLabel != relayReplyAADLabel);

}  // namespace orlen::ControlProtocolLabels
