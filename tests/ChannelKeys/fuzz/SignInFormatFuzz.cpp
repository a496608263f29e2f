// libFuzzer target: arbitrary bytes as a sealed sign-in blob and as the JSON of
// a sign-in bundle. Anything may be refused, but nothing may crash or read
// past the input; a bundle that is read and written again must read back the
// same. A version 2 blob long enough to open is only laid out, not opened:
// its key derivation (1,200,000 rounds) would leave no time for the rest.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelKeys/SignInSeal.hpp"

using namespace orlen;

namespace {
// Times move between two origins as doubles: far from today the last bit may
// round differently, which no reader can tell.
bool sameTimes(double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)}); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView blob(data, size);
    try {
        SignInSeal::Layout layout = SignInSeal::layout(blob);
        if (layout.box.data() + layout.box.size() != data + size || layout.box.size() < SignInSeal::boxMinimum)
            __builtin_trap();
        if (layout.version != 2) (void)SignInSeal::open(blob, "7K3QM-X9ZTB");
    } catch (const SignInSeal::Failure&) {
    }
    (void)SignInSeal::openAccountHeld(blob);

    SignInBundle bundle;
    try {
        bundle = SignInBundle::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const SignInBundle::DecodeError&) {
        return 0;
    }
    for (const auto& jar : bundle.channels) {
        (void)jar.session(1'800'000'000);
        for (const auto& cookie : jar.cookies) (void)cookie.isWellFormed();
    }
    std::string text;
    try {
        text = bundle.encode();
    } catch (const std::invalid_argument&) {
        return 0;  // a time beyond a double's range has no JSON form
    }
    SignInBundle again = SignInBundle::decode(text);  // a throw here is a crash
    if (!sameTimes(again.exportedAt, bundle.exportedAt)) __builtin_trap();
    again.exportedAt = bundle.exportedAt;
    for (std::size_t j = 0; j < again.channels.size() && j < bundle.channels.size(); ++j) {
        auto& cookies = again.channels[j].cookies;
        for (std::size_t c = 0; c < cookies.size() && c < bundle.channels[j].cookies.size(); ++c) {
            auto& was = bundle.channels[j].cookies[c].expires;
            if (cookies[c].expires.has_value() != was.has_value() || (was && !sameTimes(*cookies[c].expires, *was)))
                __builtin_trap();
            cookies[c].expires = was;
        }
    }
    if (again != bundle) __builtin_trap();
    return 0;
}
