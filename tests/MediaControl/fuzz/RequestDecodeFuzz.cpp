// libFuzzer target: command bodies from arbitrary bytes. Anything may be
// refused with a ControlError, but nothing may crash, and a body that is
// accepted must encode, and its encoding must decode to the same command and
// encode to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlError.hpp"

using namespace orlen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<ControlRequest> request;
    try {
        request = ControlCodec::decodeRequest(input);
    } catch (const ControlError&) {
        return 0;
    }
    std::optional<std::string> encoded = ControlCodec::encode(*request);
    if (!encoded) __builtin_trap();
    ControlRequest again = ControlCodec::decodeRequest(*encoded);  // a throw here is a crash
    if (ControlCodec::encode(again) != encoded) __builtin_trap();
    return 0;
}
