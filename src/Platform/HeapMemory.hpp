#pragma once
// The allocator's free memory handed back to the system, and how many arenas
// it spreads the process's threads over.

namespace orlen {

struct HeapMemory {
    // Returns the free pages of every allocator arena to the system: after
    // a large piece of work whose memory is not wanted again, whose freed
    // blocks the allocator would otherwise keep for the process.
    static void giveBack();

    // Lets the allocator make at most `arenas` arenas (the main one counted)
    // for the threads of the process; false when it refuses (an allocator
    // other than the C library's, such as a sanitizer's). Left alone the C
    // library makes up to eight per core, one per thread that allocates while
    // another holds an arena: each keeps its own free blocks and a 64 MiB
    // reservation, though threads that mostly wait share one without harm.
    // Called before the process starts threads.
    static bool limitArenas(int arenas);
    // The ceiling the program runs with.
    static constexpr int programArenas = 4;
};

}  // namespace orlen
