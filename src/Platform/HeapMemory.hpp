#pragma once
// The allocator's free memory handed back to the system.

namespace orlen {

struct HeapMemory {
    // Returns the free pages of every allocator arena to the system: after
    // a large piece of work whose memory is not wanted again, whose freed
    // blocks the allocator would otherwise keep for the process.
    static void giveBack();
};

}  // namespace orlen
