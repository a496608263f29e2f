#pragma once
// Memory for frames drawn in software, kept from one frame to the next.
//
// With GSK's cairo renderer on X11, GTK paints each frame into a new image the
// size of the damaged area (the whole window for a new screen) and cairo hands
// it to the X server through a shared-memory image. Left alone, both are fresh
// memory every frame: cairo's shared-memory pool is destroyed as soon as its
// last image is freed, so the next frame makes, attaches and faults in a new
// SysV segment (client and server alike), and the C library gives a freed
// window-sized image back to the kernel, so the next one is faulted in again.
// On a loaded machine those page faults cost more than the drawing itself.
//
// A FrameMemory keeps both: one small image held in a shared-memory pool sized
// for the largest monitor's frame (so the pool is never empty and frames reuse
// its pages), and the allocator's thresholds raised so that a window-sized
// image stays in the heap. It acts only for windows GSK draws with cairo; the
// allocator's defaults come back when it is destroyed.
#include <cstddef>

#include <gtkmm.h>

typedef struct _cairo_surface cairo_surface_t;

namespace orlen {

class FrameMemory {
public:
    struct Limits {
        std::size_t mmapThreshold = 0;  // allocations this large or larger are mapped apart
        std::size_t trimThreshold = 0;  // free memory at the heap's top kept up to this
        bool operator==(const Limits&) const = default;
    };
    // The allocator's limits for frames of `frameBytes` (one full-screen
    // ARGB32 image): one frame stays below the mapping threshold, and the heap
    // keeps room for the few frame-sized images a frame has in flight. The
    // C library refuses a mapping threshold above 32 MiB (a 64-bit build):
    // larger frames keep the library's default.
    static Limits limitsFor(std::size_t frameBytes);
    // Bytes of one ARGB32 frame filling the display's largest monitor, device
    // pixels; 0 without monitors.
    static std::size_t largestFrameBytes(GdkDisplay* display);

    FrameMemory() = default;
    ~FrameMemory();
    FrameMemory(const FrameMemory&) = delete;
    FrameMemory& operator=(const FrameMemory&) = delete;

    // For a realized window: serves its display when GSK draws it with cairo.
    void adopt(Gtk::Window& window);
    void adopt(GtkWindow* window);
    // Keeps frame memory for software frames on `display` (once; later calls
    // do nothing). Call it before the display's first software frame: the
    // shared-memory pool is made here, ahead of any frame's own.
    void serve(GdkDisplay* display);
    // The frame size served, bytes (0 before `serve`).
    std::size_t servedFrameBytes() const { return frameBytes_; }
    // Whether the allocator took the raised thresholds (an allocator other
    // than the C library's, such as a sanitizer's, refuses them).
    bool tunedAllocator() const { return tuned_; }

private:
    cairo_surface_t* keeper_ = nullptr;
    std::size_t frameBytes_ = 0;
    bool tuned_ = false;
};

}  // namespace orlen
