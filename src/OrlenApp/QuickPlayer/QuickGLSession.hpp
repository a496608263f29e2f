#pragma once
// The OpenGL surface both player views draw video into. It owns one GL
// context (used only on the main loop), the mpv render context bound to it and
// the frame bookkeeping. libmpv's render API wants every announced frame
// rendered and its swap reported, or playback stalls: on screen the view
// renders announced frames when GTK draws it; while the view is hidden, or when
// a visible window draws nothing within the grace (a compositor that stopped
// its frame callbacks), the session renders the frame into a small hidden
// framebuffer instead (the backstop). It tells its host of the first frame on
// screen and of render failures, and drains the engine's last frames before
// the render context is freed.
//
// Threads: the render context's update handler runs on libmpv's threads and
// only hands service() on, to the main loop or to the view's drawing thread
// (setServiceRunner); everything else runs on the main loop, or on that
// thread when the view draws there. Two locks as in every GL user here: the context lock first (every GL
// call and render), `lock_` (the fields) inside it and never across a GL call.
// Deferred calls hold the session weakly and do nothing once it is gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "MediaEngine/MPVRenderContext.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

// The one GL context of a session, as the session uses it.
class QuickGLContext {
public:
    virtual ~QuickGLContext() = default;
    virtual void makeCurrent() = 0;
    // Leaves no context current on this thread.
    virtual void clearCurrent() = 0;
    // Remembers the thread's current context; the answer puts it back.
    virtual std::function<void()> saveCurrent() = 0;
    // The toolkit's own object for the context (GdkGLContext*), if any.
    virtual void* native() const { return nullptr; }
};

// What the session renders with: libmpv's render context, or a stand-in.
class QuickFrameSource {
public:
    virtual ~QuickFrameSource() = default;
    virtual bool needsFrame() = 0;
    // `topRowFirst`: the picture's top row at the framebuffer's first row
    // (as read back into an image), else upright as OpenGL shows it.
    virtual std::int32_t render(int fbo, int width, int height, bool topRowFirst) = 0;
    // A hidden surface's turn while nothing will be shown: the frame's
    // timing without the drawing (a draw where the source cannot skip it).
    virtual std::int32_t pass(int fbo, int width, int height) { return render(fbo, width, height, false); }
    virtual void reportSwap() = 0;
    virtual void setUpdateHandler(std::function<void()> handler) = 0;
    virtual void free() = 0;
};

// libmpv's render context as a frame source.
std::unique_ptr<QuickFrameSource> frameSourceOf(std::shared_ptr<MPVRenderContext> context);

// The lookup handed to the engine when a render context is made.
inline constexpr MPVRenderContext::GetProcAddress quickGLProcAddress = &MPVRenderContext::openGLProcAddress;

class QuickGLSession : public std::enable_shared_from_this<QuickGLSession> {
public:
    struct Options {
        // Seconds a visible window may take to draw an announced frame.
        double onScreenGrace = QuickGLSession::standardGrace;
        // Required: how long render errors have gone on.
        std::shared_ptr<Clock> clock;
        // The Quick Player's timing log (QuickTiming::mark).
        std::function<void(const std::string&)> timingMark;
        // What the session tells its owner, on the main loop; each may be
        // empty when the owner has no use for it. The first frame on screen
        // (see holdFirstFrame), a failed render (`persistent`: still failing
        // after retries, rendering has given up) and, while rehearsing, each
        // frame drawn hidden.
        std::function<void()> firstFrameDrawn;
        std::function<void(std::int32_t code, bool persistent)> renderError;
        std::function<void()> rehearsalDrawn;
        // After each draw of the view on screen, with its framebuffer bound
        // and the context current (screenshots of what the view shows, in
        // device pixels). Under the toolkit's cairo renderer it runs on the
        // view's drawing thread and the framebuffer holds the picture's top
        // row first (it is read back as it lies); else on the main loop,
        // upright as OpenGL shows it (bottom row first).
        std::function<void(int width, int height)> viewDrawn;
    };

    // The grace a visible window has to draw an announced frame before the
    // backstop draws it hidden, and the grace of a run that keeps the
    // backstop out of the way (QuickRun::backstopOff).
    static constexpr double standardGrace = 0.05;
    // How long an engine that announced frames must have been quiet before
    // a detach frees it (frames still in flight are drawn meanwhile).
    static constexpr double quietBeforeFree = 0.02;
    static constexpr double backstopOffGrace = 30;
    // Whether a GL_RENDERER text names a software renderer.
    static bool isSoftwareRenderer(const std::string& renderer);
    // The toolkit renderer the windows should draw with, given what the
    // person chose (GSK_RENDERER) and whether OpenGL is a software one:
    // "cairo" on software OpenGL when nothing was chosen, else none (the
    // toolkit's own choice stands). On software OpenGL the toolkit's GL
    // renderer composites every window frame through the rasterizer again
    // after the engine has drawn the picture, and compiles its shaders when
    // the first window is made; cairo copies the picture once.
    static std::optional<std::string> windowRendererFor(const std::optional<std::string>& chosen, bool software);
    // The toolkit's debug flags (GDK_DEBUG) to start with, given what the
    // person set, whether they chose the windows' renderer (GSK_RENDERER),
    // whether a Wayland session is there, whether the computer has a GPU
    // device (a DRM node or NVIDIA's) and whether the X server offers GLX.
    // Nothing when flags were set or there is a GPU device. Without a GPU
    // device OpenGL is a software renderer: with no renderer chosen,
    // "gl-disable", since the windows are drawn by cairo (windowRendererFor)
    // and the film's pictures with a context of the player's own
    // (QuickEGLContext), and the toolkit would otherwise load and start the
    // software driver as it opens the display, on the main loop, for
    // nothing; with one chosen, "gl-glx" on X11 with GLX, where the toolkit
    // would end anyway after refusing the software renderer's EGL
    // configurations as slow (another start of the driver for nothing), and
    // nothing without GLX or on Wayland.
    static std::optional<std::string> toolkitDebugFor(const std::optional<std::string>& chosen, bool rendererChosen,
                                                      bool wayland, bool gpuDevice, bool glx);

    // `software`: what the context's GL_RENDERER says (see software()).
    static std::shared_ptr<QuickGLSession> make(std::unique_ptr<QuickGLContext> context, bool software,
                                                Options options);
    ~QuickGLSession();

    // Makes the render context with the session's context current; rethrows
    // what `make` throws. Does nothing after detach().
    void attach(const std::function<std::unique_ptr<QuickFrameSource>()>& make);
    void setVisible(bool visible);
    // The view changed size or scale: the next draw renders the frame again.
    void requestRedraw();
    // Handles a frame announcement (main loop, or the runner's thread).
    void service();
    // Where frame announcements are handled from now on: `runner` runs each
    // service() call on the view's own drawing thread, which then draws every
    // announced frame itself whatever the window does (no backstop); empty:
    // the main loop.
    void setServiceRunner(std::function<void(std::function<void()>)> runner);
    // Runs `fn` holding the context lock: the toolkit's own use of the
    // context while another thread may draw with it.
    void withContextLock(const std::function<void()>& fn);
    // Runs `fn` holding the context lock with the session's context current
    // on this thread; what was current before is current again after.
    void withCurrentContext(const std::function<void()>& fn);
    // The view's side: whether it should draw for a new frame (marks the frame
    // due), and its draw into the bound framebuffer at the viewport's size.
    // `finish` runs after the render; `topRowFirst` as QuickFrameSource's.
    bool canDraw();
    void draw(const std::function<void()>& finish = {}, bool topRowFirst = false);
    // Ends rendering, drains the last frames (at most 0.15 s) and frees the
    // render context.
    void detach();
    bool hasGivenUp() const;
    // The owner's hook after each draw of the view (Options::viewDrawn).
    const std::function<void(int width, int height)>& viewDrawn() const { return options_.viewDrawn; }
    // Whether the session's renderer is a software one.
    bool software() const { return software_; }
    void* nativeContext() const { return context_->native(); }

    // The view that draws the session on screen: `drawWanted` asks it to draw
    // (GTK: queue_render), on the main loop while the view is visible and
    // owes a frame, or on the view's drawing thread (setServiceRunner). One
    // view at a time: binding an empty request, or a second view before the
    // first is unbound, throws std::logic_error. Unbinding stops the requests.
    void bindView(std::function<void()> drawWanted);
    void unbindView();

    // A warm-up ahead of the first item: while rehearsing, announced frames
    // are drawn into the hidden target even when the view is visible, no draw
    // counts as the first frame, and `rehearsalDrawn` follows each hidden
    // frame drawn. Ending the rehearsal draws a frame still owed hidden and
    // forgets it, so that the first frame on screen is one announced after.
    void setRehearsing(bool rehearsing);
    bool rehearsing() const;
    // While held, frames are drawn as usual but none counts as the first
    // frame: an engine that played something before announces black frames
    // for the next item ahead of its first picture.
    void holdFirstFrame(bool hold);

    // Bookkeeping as tests look at it.
    struct Counters {
        int hiddenDraws = 0;
        int announcements = 0;
        int backstopDraws = 0;
        bool owed = false;  // a frame announced and not yet drawn
    };
    Counters counters() const;

    static constexpr int hiddenWidth = 64;
    static constexpr int hiddenHeight = 36;

private:
    QuickGLSession(std::unique_ptr<QuickGLContext> context, bool software, Options options);
    // Renders the owed frame into the 64x36 hidden target (context current).
    void drawOwedHidden(const std::shared_ptr<QuickFrameSource>& renderer);
    void backstopCheck(std::int64_t generation);
    struct Accounting {
        bool firstError = false;
        bool persistent = false;
    };
    Accounting account(std::int32_t result);
    void report(std::int32_t result, Accounting accounting);
    void noteAnnouncement();
    void post(std::function<void(QuickGLSession&)> job, double delay = 0);
    void scheduleService();
    // Where service() runs; shared with libmpv's update handler, which must
    // not hold the session itself (its last reference could end there).
    struct ServiceRoute {
        std::mutex lock;
        std::function<void(std::function<void()>)> runner;
        void schedule(const std::weak_ptr<QuickGLSession>& session);
        bool offLoop();
    };

    void wantDraw();

    std::unique_ptr<QuickGLContext> context_;
    const bool software_;
    Options options_;
    std::function<void()> drawWanted_;
    std::recursive_mutex contextLock_;
    mutable std::mutex lock_;
    std::shared_ptr<QuickFrameSource> renderer_;
    bool closed_ = false;
    bool redraw_ = true;
    bool visible_ = false;
    bool owed_ = false;
    std::int64_t owedGeneration_ = 0;
    // When the engine last announced a frame (the clock's monotonic time).
    double lastAnnounced_ = 0;
    std::int64_t scheduledBackstop_ = -1;
    bool notedBackstop_ = false;
    bool unshown_ = false;
    bool frameDue_ = false;
    bool drewFirstFrame_ = false;
    bool rehearsing_ = false;
    bool holdingFirstFrame_ = false;
    unsigned offscreenFBO_ = 0;
    unsigned offscreenRB_ = 0;
    std::optional<double> failingSince_;
    bool reportedError_ = false;
    bool gaveUp_ = false;
    Counters counters_;
    std::shared_ptr<ServiceRoute> route_ = std::make_shared<ServiceRoute>();
};

}  // namespace orlen
