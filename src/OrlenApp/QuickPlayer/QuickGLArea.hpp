#pragma once
// The video view of both player views: a Gtk::GLArea whose render handler is
// the session's draw (into the area's framebuffer at the viewport's size, in
// device pixels). It draws with the session's own GL context, handed over
// through "create-context", so the context outlives an unrealize and hidden
// draws go on. Visible means mapped with a toplevel that is not minimised;
// GTK has no occlusion state, and a compositor that stops frame callbacks for
// a covered window is what the session's backstop is for. No alpha; black
// where there is no picture. Under the toolkit's cairo renderer (software
// OpenGL) the session draws instead on a thread of the area's own
// (QuickPictureCopier), into a framebuffer of the area's own read back into
// a cairo image, each time the engine announces a frame: a window frame
// composites the newest image as it is, and one that changes only the
// controls above it draws no film. There the session's context is the
// player's own (QuickEGLContext), not the toolkit's: the area is realized as
// a plain widget and makes no context of the toolkit's.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtkmm/glarea.h>

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"
#include "Platform/Environment.hpp"
#include "OrlenApp/QuickPlayer/QuickPictureCopier.hpp"

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkGLContext GdkGLContext;
typedef struct _cairo_surface cairo_surface_t;

namespace orlen {

class QuickGLArea : public Gtk::GLArea {
public:
    // A session with a GL context made from `display`; nullptr when the
    // display offers no OpenGL (the host then shows no picture).
    static std::shared_ptr<QuickGLSession> makeSession(GdkDisplay* display, QuickGLSession::Options options);
    // As makeSession, without holding the main loop while the player's own
    // context is made on its thread: `made` gets the session (none without
    // OpenGL) on the main loop once the context is made, or at once when
    // nothing is to be waited for. The answer, called on the main loop,
    // waits for the context there and hands the session over now (for a
    // caller that needs it at once); `made` runs once either way.
    using SessionMade = std::function<void(std::shared_ptr<QuickGLSession>)>;
    static std::function<void()> makeSessionSoon(GdkDisplay* display, QuickGLSession::Options options,
                                                 SessionMade made);
    // Before the process's first window: settles the toolkit's OpenGL on a
    // computer without a GPU device (QuickGLSession::toolkitDebugFor), starts
    // the toolkit (while an X connection that asked for GLX is still open, so
    // a server left with no client does not reset under it) and, when
    // OpenGL is a software one and GSK_RENDERER is unset, has every window
    // drawn by the cairo renderer (QuickGLSession::windowRendererFor).
    // Without a GPU device that is known without asking the toolkit's
    // OpenGL, which then never starts, and, for a launch that may show a
    // film at once (`filmSoon`: files were named), the pictures' own context
    // is started before the toolkit (QuickEGLContext::prepare); other
    // launches make it with their first picture. The renderer chosen, if
    // any. What it sets (GSK_RENDERER, GDK_DEBUG) is also written into
    // `environment`, the run's copy of the environment.
    static std::optional<std::string> chooseWindowRenderer(EnvMap& environment, bool filmSoon);
    // Before a process that chose the renderer ends, however it ends: waits
    // for the pictures' context started meanwhile if it is still being made
    // (QuickEGLContext::settle).
    static void settle();

    explicit QuickGLArea(std::shared_ptr<QuickGLSession> session);
    ~QuickGLArea() override;

    const std::shared_ptr<QuickGLSession>& session() const { return session_; }
    // Whether GTK could not use the context (gtk_gl_area_get_error) after
    // realizing.
    bool failed() const;

    // Whether the area counts as visible now.
    bool countsAsVisible() const;

protected:
    // Under the toolkit's cairo renderer the picture is read back here in the
    // cairo renderer's own pixel format (see drawCopy); otherwise the area's
    // own snapshot.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    // The area's size (`areaWidth` x `areaHeight`, in pixels at the area's
    // scale) handed to the copier, a new one wanting a new picture; false
    // for an empty area.
    bool wantCopySize(int areaWidth, int areaHeight);
    // Without a context of the toolkit's (the session draws with the
    // player's own), realized as a plain widget.
    void on_realize() override;
    // The toolkit's own use of the context, kept clear of the drawing thread.
    void on_unrealize() override;

private:
    bool drawnByCairo();
    void startCopier();
    void copyPicture();
    void dropCopyBuffers();
    void watchFrameClock();
    void updateVisibility();
    void watchToplevel();
    std::shared_ptr<QuickGLSession> session_;
    GdkGLContext* context_ = nullptr;  // the session's toolkit context, one reference; none for the player's own
    unsigned long stateHandler_ = 0;
    // The cairo path: the drawing thread with its pictures, the size it
    // draws at (device pixels, set on the main loop) and its framebuffer
    // (used on that thread only).
    std::unique_ptr<QuickPictureCopier> copier_;
    std::mutex copySizeLock_;
    int wantedWidth_ = 0, wantedHeight_ = 0;
    unsigned int copyFramebuffer_ = 0;
    unsigned int copyRenderbuffer_ = 0;
    int copyWidth_ = 0, copyHeight_ = 0;
    void* watchedSurface_ = nullptr;
    void* watchedClock_ = nullptr;
    unsigned long paintHandler_ = 0;
};

}  // namespace orlen
