#pragma once
// How much of the processor a thread yields to the others of its process.

namespace orlen {

struct ThreadPriority {
    // Gives the calling thread alone (on Linux a nice value is a thread's own)
    // a background priority: the other threads, the one drawing frames among
    // them, come first when cores are short. `nice` runs from 1 to 19.
    static void background(int nice = 10);
    // Marks the calling thread as one that works through bursts of work
    // (SCHED_BATCH): when it wakes it waits for a core to come free rather
    // than take one from a thread that is running, so a burst of network
    // work neither cuts into the thread drawing frames nor into its own
    // peers mid-step. Its share of the processor is unchanged.
    static void batch();
};

}  // namespace orlen
