#pragma once
// The views of one Quick Player window, made and wired by its controller:
//  - QuickPlayerWindow, which turns key presses into player actions in the
//    capture phase, before any application accelerator or focused widget;
//  - QuickContainerView, its content: an overlay that watches the pointer to
//    show and hide the controls;
//  - QuickVideoView, the picture around the video surface's GL area (a double
//    click toggles full screen; a press brings the controls up and a drag
//    from it moves the window, handed to the window manager once the pointer
//    has moved a few pixels so that a double click stays a double click;
//    scrolls go to the controller; a new size redraws the frame);
//  - QuickOverlayHost, above the picture, which takes pointer input only over
//    the overlay's controls (each grown by 4 px) and lets everything else
//    through to the picture. GTK has no per-point hit test for a subtree: a
//    widget's contains() is asked only after its children. So the container
//    puts a gate above the host that the toolkit asks first on every pick;
//    there the host becomes a target (with its controls) for that very point
//    only if it takes it, before the toolkit looks at the host at all. A
//    motion from the picture onto a control therefore reaches the control
//    (its hover, its press) at once. The controls carry the 4 px about their
//    drawn frame as their own padding.
// Every view holds the controller weakly and does nothing once it is gone.
// Main thread only.
#include <memory>
#include <optional>
#include <utility>

#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/overlay.h>

#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"

namespace orlen {

class ShortcutStore;

class QuickPlayerWindow : public Gtk::ApplicationWindow {
public:
    // Tagged as a Quick Player window for the window memory.
    explicit QuickPlayerWindow(const ShortcutStore& shortcuts);
    std::weak_ptr<QuickPlayerActions> controller;
    // Every key press that made a chord, once the player has had it: whether
    // it was taken.
    sigc::signal<void(bool taken)> keyRouted;

private:
    bool keyPressed(unsigned keyval, unsigned state);
    const ShortcutStore& shortcuts_;
};

class QuickOverlayHost : public Gtk::Box {
public:
    static constexpr double slop = 4;
    QuickOverlayHost();
    // The window's model, held weakly (none until the controller sets it).
    void setModel(const std::shared_ptr<QuickPlayerModel>& model);
    std::shared_ptr<QuickPlayerModel> model() const { return model_.lock(); }

    // Whether a point (host coordinates) belongs to the overlay: with a model,
    // while the controls, an error, a resume note or the end is up, and inside
    // one of the model's `interactive` rectangles grown by 4.
    bool takes(double x, double y) const;
    // The toolkit is about to look for the widget at (x, y) of the host (none:
    // the point is not in the host's window): the host and its controls are a
    // target for this look only if the host takes the point.
    void picking(std::optional<std::pair<double, double>> point);

protected:
    bool contains_vfunc(double x, double y) const override;

private:
    std::weak_ptr<QuickPlayerModel> model_;
};

class QuickVideoView : public Gtk::Box {
public:
    // `session` may be null (no OpenGL): the view then stays black.
    explicit QuickVideoView(std::shared_ptr<QuickGLSession> session);
    std::weak_ptr<QuickPlayerActions> controller;
    QuickGLArea* area() { return area_; }

private:
    void pressed(int count, double x, double y);
    void dragged(double dx, double dy);
    QuickGLArea* area_ = nullptr;
    std::shared_ptr<QuickGLSession> session_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    bool moving_ = false;
};

class QuickContainerView : public Gtk::Overlay {
public:
    // Shows `video` with `host` above it.
    QuickContainerView(QuickVideoView& video, QuickOverlayHost& host);
    std::weak_ptr<QuickPlayerActions> controller;

private:
    void moved();
};

}  // namespace orlen
