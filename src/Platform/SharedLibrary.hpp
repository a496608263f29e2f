#pragma once
// A shared library loaded at run time: its symbols resolved at once (or its
// functions' at their first call), kept to itself (RTLD_LOCAL), unloaded when
// its owner goes unless kept for the process.
#include <filesystem>
#include <optional>
#include <string>

namespace orlen {

class SharedLibrary {
public:
    // When the functions the library and the libraries it brings call in
    // others are looked up: all as it loads (a missing one fails the load),
    // or each at its first call (a load does only the lookups of its data,
    // and a function missing from another library ends the process when
    // first called).
    enum class Binding { now, lazy };
    // The library at `path`; nullopt with the loader's reason in `error`.
    static std::optional<SharedLibrary> open(const std::filesystem::path& path, std::string* error = nullptr,
                                             Binding binding = Binding::now);
    // The library named `soname` when this process has already loaded it;
    // never loads it. nullopt when it is not in the process.
    static std::optional<SharedLibrary> ifLoaded(const char* soname);

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // The address of `name`, or nullptr.
    void* symbol(const char* name) const;
    // The address of `name` among the symbols the process has loaded
    // (RTLD_DEFAULT), or nullptr.
    static void* processSymbol(const char* name);
    // The file of the loaded program or library that holds `address`, as the
    // loader opened it; nullopt when no loaded object holds it.
    static std::optional<std::filesystem::path> fileHolding(const void* address);
    // The library stays loaded until the process ends, whatever becomes of
    // this object (for a library whose objects live as long as the process).
    void keepForProcess() { kept_ = true; }

private:
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
    bool kept_ = false;
};

}  // namespace orlen
