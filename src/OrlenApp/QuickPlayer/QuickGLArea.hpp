#pragma once
// The video view of both player views: a Gtk::GLArea whose render handler is
// the session's draw (into the area's framebuffer at the viewport's size, in
// device pixels). It draws with the session's own GL context, handed over
// through "create-context", so the context outlives an unrealize and hidden
// draws go on. Visible means mapped with a toplevel that is not minimised;
// GTK has no occlusion state, and a compositor that stops frame callbacks for
// a covered window is what the session's backstop is for. No alpha; black
// where there is no picture.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/glarea.h>

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkGLContext GdkGLContext;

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

private:
    void updateVisibility();
    void watchToplevel();
    std::shared_ptr<QuickGLSession> session_;
    GdkGLContext* context_ = nullptr;  // the session's context, one reference
    unsigned long stateHandler_ = 0;
    void* watchedSurface_ = nullptr;
};

}  // namespace orlen
