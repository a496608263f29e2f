#pragma once
// The account-mode pairing code: both the phone and this machine, signed in to
// the same household account, compute it from the account's pairing secret and
// use it in place of the six digits in ControlKeyDerivation::derive.
//
//   code = lower-case hex(HMAC-SHA256(secret, ControlProtocolLabels::accountCodeLabel))
#include <string>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {

struct AccountPairingCode {
    // Always 64 lower-case hexadecimal digits.
    static std::string code(ByteView secret);
};

}  // namespace orlen
