#pragma once
// How much of the processor a thread yields to the others of its process.

namespace orlen {

struct ThreadPriority {
    // Gives the calling thread alone (on Linux a nice value is a thread's own)
    // a background priority: the other threads, the one drawing frames among
    // them, come first when cores are short. `nice` runs from 1 to 19.
    static void background(int nice = 10);
};

}  // namespace orlen
