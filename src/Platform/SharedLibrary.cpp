/*
 * Wraps a dlopen handle in a movable owner whose destructor gives back the one reference it holds.
 * An object with a null handle has been moved from: it closes nothing and finds no symbols.
 */
#include "Platform/SharedLibrary.hpp"

#include <dlfcn.h>
#include <utility>

namespace orlen {

std::optional<SharedLibrary> SharedLibrary::open(const std::filesystem::path& path, std::string* error,
                                                 Binding binding) {
    void* handle = ::dlopen(path.c_str(), (binding == Binding::lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
    if (!handle) {
        // dlerror may return null, and a std::string cannot be assigned from that, so the path
        // stands in as the reason.
        const char* why = ::dlerror();
        if (error) *error = why ? why : path.string();
        return std::nullopt;
    }
    return SharedLibrary(handle);
}

std::optional<SharedLibrary> SharedLibrary::ifLoaded(const char* soname) {
    // RTLD_NOLOAD still adds a reference when the library is present, so the dlclose in the
    // destructor balances it and leaves the other users' references alone.
    void* handle = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle) return std::nullopt;
    return SharedLibrary(handle);
}

// Emptying the source leaves one owner for the handle; otherwise both destructors would close it.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), kept_(other.kept_) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    // Without this test a self-move would close the very handle it is about to keep.
    if (this != &other) {
        if (handle_ && !kept_) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
        kept_ = other.kept_;
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (handle_ && !kept_) ::dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

void* SharedLibrary::processSymbol(const char* name) { return name ? ::dlsym(RTLD_DEFAULT, name) : nullptr; }

std::optional<std::filesystem::path> SharedLibrary::fileHolding(const void* address) {
    Dl_info info{};
    // dladdr returns 0 when no loaded object covers the address, unlike most calls here, where 0
    // means success.
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return std::nullopt;
    return std::filesystem::path(info.dli_fname);
}

}  // namespace orlen
