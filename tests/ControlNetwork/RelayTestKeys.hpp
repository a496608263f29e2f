#pragma once
// Two fixed 32-byte keys for the relay client's and the relay link's tests.
#include "Core/Hex.hpp"

namespace orlen::test {

inline const Bytes relayKeyA = *Hex::decode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
inline const Bytes relayKeyB = *Hex::decode("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f");

}  // namespace orlen::test
