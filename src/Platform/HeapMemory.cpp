#include "Platform/HeapMemory.hpp"

#include <malloc.h>

namespace orlen {

void HeapMemory::giveBack() { ::malloc_trim(0); }

}  // namespace orlen
