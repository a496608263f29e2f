// libFuzzer target: the dominant colour of any bytes is found or refused
// without a fault, and a colour found has every channel from 0 to 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MediaShell/AdaptiveAccent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto colour = orlen::AdaptiveAccent::dominant(std::string_view(reinterpret_cast<const char*>(data), size));
    if (colour)
        for (double c : {colour->r, colour->g, colour->b})
            if (!(c >= 0 && c <= 1)) std::abort();
    return 0;
}
