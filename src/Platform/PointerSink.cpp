#include "Platform/PointerSink.hpp"

namespace orlen {

long long PointerSink::WheelSteps::take(long long pixels) {
    carry += pixels;
    long long steps = carry / pixelsPerStep;
    carry -= steps * pixelsPerStep;
    return steps;
}

}  // namespace orlen
