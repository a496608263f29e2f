#include "MediaControl/AccountPairingCode.hpp"

#include "MediaControl/ControlProtocolLabels.hpp"

namespace orlen {

std::string AccountPairingCode::code(ByteView secret) {
    return ControlBytes::hex(ControlBytes::hmacSha256(secret, asBytes(ControlProtocolLabels::accountCodeLabel)));
}

}  // namespace orlen
