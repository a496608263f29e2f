#pragma once
// The video view of both player views: a Gtk::GLArea whose render handler is
// the session's draw (into the area's framebuffer at the viewport's size, in
// device pixels). It draws with the session's own GL context, handed over
// through "create-context", so the context outlives an unrealize and hidden
// draws go on. Visible means mapped with a toplevel that is not minimised;
// GTK has no occlusion state, and a compositor that stops frame callbacks for
// a covered window is what the session's backstop is for. No alpha; black
// where there is no picture. Under the toolkit's cairo renderer (software
// OpenGL) the session draws into a framebuffer of the area's own instead,
// read back once per picture into a cairo image that the window composites
// as it is.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/glarea.h>

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkGLContext GdkGLContext;
typedef struct _cairo_surface cairo_surface_t;

namespace orlen {

class QuickGLArea : public Gtk::GLArea {
public:
    // A session with a GL context made from `display`; nullptr when the
    // display offers no OpenGL (the host then shows no picture).
    static std::shared_ptr<QuickGLSession> makeSession(GdkDisplay* display, QuickGLSession::Options options);
    // Before the process's first window: settles the toolkit's OpenGL back
    // end on a computer without a GPU device (QuickGLSession::toolkitDebugFor),
    // starts the toolkit and, when its OpenGL is a software one and
    // GSK_RENDERER is unset, has every window drawn by the cairo renderer
    // (QuickGLSession::windowRendererFor). The renderer chosen, if any.
    static std::optional<std::string> chooseWindowRenderer();

    explicit QuickGLArea(std::shared_ptr<QuickGLSession> session);
    ~QuickGLArea() override;

    const std::shared_ptr<QuickGLSession>& session() const { return session_; }
    // Whether GTK could not use the context (gtk_gl_area_get_error) after
    // realizing.
    bool failed() const;

    // Runs after each draw with the area's framebuffer bound and its context
    // current (screenshots of what the view shows, in device pixels).
    std::function<void(int width, int height)> onDrawn;

    // Whether the area counts as visible now.
    bool countsAsVisible() const;

protected:
    // Under the toolkit's cairo renderer the picture is read back here in the
    // cairo renderer's own pixel format (see drawCopy); otherwise the area's
    // own snapshot.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool drawnByCairo();
    void drawCopy(int width, int height);
    void dropCopyBuffers();
    void updateVisibility();
    void watchToplevel();
    std::shared_ptr<QuickGLSession> session_;
    GdkGLContext* context_ = nullptr;  // the session's context, one reference
    unsigned long stateHandler_ = 0;
    // The cairo path: its framebuffer, the last picture read back and
    // whether the session wants a new one.
    unsigned int copyFramebuffer_ = 0;
    unsigned int copyRenderbuffer_ = 0;
    int copyWidth_ = 0, copyHeight_ = 0;
    cairo_surface_t* copy_ = nullptr;
    bool copyWanted_ = true;
    void* watchedSurface_ = nullptr;
};

}  // namespace orlen
