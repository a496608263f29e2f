/*
 * Hashes a pairing key into the hexadecimal text for Pairing::keyHash.
 */
#include "MediaControl/PairingStore.hpp"

namespace orlen {

std::string Pairing::keyHashOf(ByteView key) { return SHA256Digest::of(key).hexString(); }

}  // namespace orlen
