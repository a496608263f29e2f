#pragma once
// How many cores this process may run on: its CPU affinity (taskset, a
// container's cpuset), which can be fewer than the machine has.
namespace orlen {

struct UsableCores {
    // At least 1.
    static int count();
};

}  // namespace orlen
