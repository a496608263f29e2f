// Two engines are not named by the application library: the web engine
// (WebKitGTK, its JavaScript engine and its HTTP library) and the playback
// engine with FFmpeg (libmpv, libavformat, libavcodec, libavutil,
// libswresample, libswscale, and Chromaprint and libmpg123 beside them). The
// library calls stand-ins of their functions (written at build time by
// cmake/lazy_stubs.py), and the first call to any of them loads its library
// here. A file launch, which shows no web page, never pays for loading the
// web engine and everything it brings (its media framework, its speech
// voices, its spell checker...); the hub's first page does. A launch maps
// none of the playback engine's hundred and seventy libraries on its way to
// the main window: the library player makes its engines with its first play
// (MainWindow/LibraryPlayerViews), and a file launch loads them with the
// Quick Player's engine.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Log.hpp"
#include "Platform/SharedLibrary.hpp"

namespace {

// One set of stand-ins: the tables cmake/lazy_stubs.py writes, and the
// libraries loaded for them so far.
struct StandIns {
    const char* what;
    const unsigned& count;
    void** slots;
    const char* const* sonames;
    const unsigned char* library;
    const char* const* names;
    std::mutex mutex;
    std::vector<std::optional<orlen::SharedLibrary>> libraries;
};

// The address of function `index`, loading its library on first use. Called
// by the stand-ins on any thread; a library that cannot be loaded, or lacks
// the function, ends the process (the application was built against it).
void* resolve(StandIns& set, unsigned index) {
    using orlen::SharedLibrary;
    std::lock_guard lock(set.mutex);
    if (index >= set.count) std::abort();
    if (void* known = __atomic_load_n(&set.slots[index], __ATOMIC_ACQUIRE)) return known;
    unsigned which = set.library[index];
    if (set.libraries.size() <= which) set.libraries.resize(which + 1);
    auto& library = set.libraries[which];
    if (!library) {
        std::string why;
        library = SharedLibrary::open(set.sonames[which], &why);
        if (!library) {
            std::fprintf(stderr, "Orlen: %s could not be loaded (%s): %s\n", set.what, set.sonames[which], why.c_str());
            std::fflush(stderr);
            std::abort();
        }
        library->keepForProcess();
        orlen::Log::line(std::string("Orlen: loaded ") + set.sonames[which] + " (first call: " + set.names[index] + ")");
    }
    void* address = library->symbol(set.names[index]);
    if (!address) {
        std::fprintf(stderr, "Orlen: %s has no %s\n", set.sonames[which], set.names[index]);
        std::fflush(stderr);
        std::abort();
    }
    __atomic_store_n(&set.slots[index], address, __ATOMIC_RELEASE);
    return address;
}

}  // namespace

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned orlen_web_count;
__attribute__((visibility("hidden"))) extern void* orlen_web_slots[];
__attribute__((visibility("hidden"))) extern const char* const orlen_web_sonames[];
__attribute__((visibility("hidden"))) extern const unsigned char orlen_web_library[];
__attribute__((visibility("hidden"))) extern const char* const orlen_web_names[];
__attribute__((visibility("hidden"))) extern const unsigned orlen_media_count;
__attribute__((visibility("hidden"))) extern void* orlen_media_slots[];
__attribute__((visibility("hidden"))) extern const char* const orlen_media_sonames[];
__attribute__((visibility("hidden"))) extern const unsigned char orlen_media_library[];
__attribute__((visibility("hidden"))) extern const char* const orlen_media_names[];

__attribute__((visibility("hidden"))) void* orlen_web_resolve(unsigned index) {
    static StandIns web{"the web engine", orlen_web_count, orlen_web_slots, orlen_web_sonames, orlen_web_library,
                        orlen_web_names, {}, {}};
    return resolve(web, index);
}

__attribute__((visibility("hidden"))) void* orlen_media_resolve(unsigned index) {
    static StandIns media{"the playback engine", orlen_media_count, orlen_media_slots, orlen_media_sonames,
                          orlen_media_library, orlen_media_names, {}, {}};
    return resolve(media, index);
}
}
