/*
 * Maps and unmaps whole pages of private memory for one owning object.
 */
#include "Platform/AnonymousMapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace orlen {

AnonymousMapping::AnonymousMapping(std::size_t bytes) {
    // mmap refuses a zero length; data_ stays null.
    if (bytes == 0) return;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 5000 becomes 8192; munmap gets the same length.
    const std::size_t length = (bytes + page - 1) / page * page;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<unsigned char*>(raw);
    size_ = length;
}

AnonymousMapping::~AnonymousMapping() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace orlen
