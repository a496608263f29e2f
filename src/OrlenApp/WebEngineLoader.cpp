// The web engine (WebKitGTK, its JavaScript engine and its HTTP library) is
// not named by the application library: the library calls stand-ins of its
// functions (written at build time by cmake/lazy_stubs.py), and the first call
// to any of them loads the engine here. A file launch, which shows no web
// page, never pays for loading the engine and everything it brings (its
// media framework, its speech voices, its spell checker...); the hub's first
// page does.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Log.hpp"
#include "Platform/SharedLibrary.hpp"

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned orlen_web_count;
__attribute__((visibility("hidden"))) extern void* orlen_web_slots[];
__attribute__((visibility("hidden"))) extern const char* const orlen_web_sonames[];
__attribute__((visibility("hidden"))) extern const unsigned char orlen_web_library[];
__attribute__((visibility("hidden"))) extern const char* const orlen_web_names[];

// The address of function `index`, loading its library on first use. Called
// by the stand-ins on any thread; a library that cannot be loaded, or lacks
// the function, ends the process (the application was built against it).
__attribute__((visibility("hidden"))) void* orlen_web_resolve(unsigned index) {
    using orlen::SharedLibrary;
    static std::mutex mutex;
    static std::vector<std::optional<SharedLibrary>> libraries;
    std::lock_guard lock(mutex);
    if (index >= orlen_web_count) std::abort();
    if (void* known = __atomic_load_n(&orlen_web_slots[index], __ATOMIC_ACQUIRE)) return known;
    unsigned which = orlen_web_library[index];
    if (libraries.size() <= which) libraries.resize(which + 1);
    auto& library = libraries[which];
    if (!library) {
        std::string why;
        library = SharedLibrary::open(orlen_web_sonames[which], &why);
        if (!library) {
            std::fprintf(stderr, "Orlen: the web engine could not be loaded (%s): %s\n", orlen_web_sonames[which],
                         why.c_str());
            std::fflush(stderr);
            std::abort();
        }
        library->keepForProcess();
        orlen::Log::line(std::string("Orlen: loaded ") + orlen_web_sonames[which] + " (first call: " +
                         orlen_web_names[index] + ")");
    }
    void* address = library->symbol(orlen_web_names[index]);
    if (!address) {
        std::fprintf(stderr, "Orlen: %s has no %s\n", orlen_web_sonames[which], orlen_web_names[index]);
        std::fflush(stderr);
        std::abort();
    }
    __atomic_store_n(&orlen_web_slots[index], address, __ATOMIC_RELEASE);
    return address;
}
}
