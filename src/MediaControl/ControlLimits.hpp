#pragma once
// The control protocol's named limits.
#include <cstdint>

namespace orlen::ControlLimits {

// The largest accepted request body; command decoding and request verification
// both refuse anything longer.
inline constexpr std::int64_t maxBodyBytes = 4096;
// Typed text of a "text" command, in user-perceived characters.
inline constexpr std::int64_t maxTextCharacters = 200;
// A channel id of an "openChannel" command, in user-perceived characters.
inline constexpr std::int64_t maxChannelCharacters = 64;
// The verifier's clock tolerance, seconds.
inline constexpr double timestampWindow = 30;
// How long the verifier remembers an admitted nonce, seconds.
inline constexpr double replayWindow = 300;
// The verifier's nonce memory per device.
inline constexpr std::int64_t maxNoncesPerDevice = 4096;
// The only command version.
inline constexpr std::int64_t version = 1;

}  // namespace orlen::ControlLimits
