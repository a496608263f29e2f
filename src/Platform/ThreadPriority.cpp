#include "Platform/ThreadPriority.hpp"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orlen {

void ThreadPriority::background(int nice) {
    // Lowering one's own priority needs no right; a failure leaves it as it was.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), std::clamp(nice, 1, 19));
}

}  // namespace orlen
