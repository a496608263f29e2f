#include "Platform/ThreadPriority.hpp"

#include <algorithm>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orlen {

void ThreadPriority::background(int nice) {
    // Lowering one's own priority needs no right; a failure leaves it as it was.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), std::clamp(nice, 1, 19));
}

void ThreadPriority::batch() {
    // Giving up wake-up preemption needs no right either; a failure leaves it as it was.
    sched_param none{};
    ::sched_setscheduler(0, SCHED_BATCH, &none);
}

}  // namespace orlen
