#pragma once
// Television mode as the rest of the application sees it: whether it holds the
// main window, and its in-window full screen (the window filling its screen
// without the window manager's full screen).
typedef struct _GtkWindow GtkWindow;

namespace orlen {

class Television {
public:
    virtual ~Television() = default;
    // Television mode holds the main window (window memory leaves it alone).
    virtual bool active() const = 0;
    virtual bool inPlaceActive() const = 0;
    virtual void enterInPlace(GtkWindow* window) = 0;
    // Leaves in-place full screen; unless `keepPage`, the page shown in place
    // leaves its own full screen too.
    virtual void exitInPlace(GtkWindow* window, bool keepPage) = 0;
};

}  // namespace orlen
