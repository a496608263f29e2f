#pragma once
// Windows of a benchmark drawn the way the program draws its own. Made before
// the benchmark's first window (and before it starts the toolkit): it settles
// the renderer with the program's own choice (QuickGLArea::
// chooseWindowRenderer, as the program's entry does: on a software OpenGL the
// toolkit's cairo renderer) and, as each window of the process is realized,
// hands it to a FrameMemory, as the program's window watch does, so the
// display's software frames keep their memory from the first frame on. Every
// window of the process is covered, the measured widget's and its peers'
// alike, so that a same-run peer is drawn the same way.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

typedef struct _GListModel GListModel;
typedef struct _GtkWindow GtkWindow;

namespace orlen {
class FrameMemory;
}

namespace orlen::bench {

class ProgramDrawing {
public:
    ProgramDrawing();
    ~ProgramDrawing();
    ProgramDrawing(const ProgramDrawing&) = delete;
    ProgramDrawing& operator=(const ProgramDrawing&) = delete;

    // The renderer the windows get: the program's choice, the one
    // GSK_RENDERER names, or the toolkit's default ("default").
    std::string renderer() const;
    // Whether the display's frames are served (a window drawn by cairo was
    // realized).
    bool served() const;
    // `window` as it draws now, rendered by its own renderer into the PNG
    // file `path` (to compare a change's look); false when nothing was saved.
    static bool savePicture(GtkWindow* window, const std::string& path);

private:
    static void added(GListModel* list, unsigned position, unsigned removed, unsigned count, void* self);
    static void realized(GtkWindow* window, void* self);
    void watch(GtkWindow* window);

    // Held apart so that this header brings no toolkit headers (some
    // benchmarks include Xlib first).
    std::unique_ptr<FrameMemory> memory_;
    EnvMap environment_;  // what the renderer's choice set
    std::optional<std::string> chosen_;
    GListModel* toplevels_ = nullptr;
    unsigned long handler_ = 0;
};

}  // namespace orlen::bench
