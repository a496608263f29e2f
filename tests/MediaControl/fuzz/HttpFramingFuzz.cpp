// libFuzzer target: the control server's HTTP framing from arbitrary bytes.
// Nothing may crash; a refusal is 400, 413 or 431; a request has a method, a
// target and exactly the body its one decimal Content-Length declares; and
// bytes arriving in two reads frame the same as in one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "MediaControl/ControlHTTP.hpp"

using namespace orlen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ControlHTTP::Outcome whole = ControlHTTP::read(input);
    if (whole.answer) {
        int s = whole.answer->status;
        if (s != 400 && s != 413 && s != 431) __builtin_trap();
        if (whole.request) __builtin_trap();
    }
    if (whole.request) {
        const auto& r = *whole.request;
        if (r.method.empty() || r.target.empty()) __builtin_trap();
        auto length = r.headers.find("content-length");
        std::size_t declared = 0;
        if (length != r.headers.end()) {
            auto value = ControlHTTP::contentLength(length->second);
            if (!value || *value < 0) __builtin_trap();
            declared = static_cast<std::size_t>(*value);
        }
        if (r.body.size() != declared) __builtin_trap();
        if (r.headers.contains("transfer-encoding")) __builtin_trap();
    }
    // A shorter read never frames a different request than the whole.
    ControlHTTP::Outcome half = ControlHTTP::read(input.substr(0, size / 2));
    if (half.request && whole.request &&
        (half.request->target != whole.request->target || half.request->body != whole.request->body))
        __builtin_trap();
    return 0;
}
