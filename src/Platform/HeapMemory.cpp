/*
 * Thin wrappers over glibc's malloc_trim and mallopt; an arena count below 1 is refused.
 */
#include "Platform/HeapMemory.hpp"

#include <malloc.h>

namespace orlen {

void HeapMemory::giveBack() { ::malloc_trim(0); }

bool HeapMemory::limitArenas(int arenas) { return arenas > 0 && ::mallopt(M_ARENA_MAX, arenas) == 1; }

}  // namespace orlen
