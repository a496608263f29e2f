/*
 * Checks the descriptor with fstat, maps the size seen at that moment privately and read-only, and
 * unmaps it in the destructor.
 */
#include "Platform/MappedFile.hpp"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>

namespace orlen {

std::optional<MappedFile> MappedFile::of(int fd, int* error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = EINVAL;
        return std::nullopt;
    }
    // mmap refuses a length of zero, so an empty file becomes a null view, which the destructor
    // skips.
    if (st.st_size == 0) return MappedFile(nullptr, 0);
    const auto size = static_cast<std::size_t>(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        if (error) *error = errno;
        return std::nullopt;
    }
    ::madvise(data, size, MADV_SEQUENTIAL);
    return MappedFile(data, size);
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace orlen
