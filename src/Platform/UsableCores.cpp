/*
 * Counts the cores in the calling thread's affinity mask, else takes hardware_concurrency, whose 0
 * for unknown becomes 1.
 */
#include "Platform/UsableCores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace orlen {

int UsableCores::count() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) return CPU_COUNT(&cores);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace orlen
