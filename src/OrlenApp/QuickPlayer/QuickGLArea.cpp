#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"

#include <X11/Xlib.h>
#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "OrlenApp/QuickPlayer/QuickEGLContext.hpp"
#include "Platform/GraphicsDevice.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/XDisplayConnection.hpp"

namespace orlen {

namespace {

// A GdkGLContext as the session's context (one reference held).
class GdkSessionContext final : public QuickGLContext {
public:
    explicit GdkSessionContext(GdkGLContext* context) : context_(context) {}
    ~GdkSessionContext() override { g_object_unref(context_); }
    GdkSessionContext(const GdkSessionContext&) = delete;
    GdkSessionContext& operator=(const GdkSessionContext&) = delete;

    void makeCurrent() override { gdk_gl_context_make_current(context_); }
    void clearCurrent() override { gdk_gl_context_clear_current(); }
    std::function<void()> saveCurrent() override {
        GdkGLContext* current = gdk_gl_context_get_current();
        if (current) g_object_ref(current);
        return [current] {
            if (current) {
                gdk_gl_context_make_current(current);
                g_object_unref(current);
            } else {
                gdk_gl_context_clear_current();
            }
        };
    }
    void* native() const override { return context_; }

private:
    GdkGLContext* context_;
};

struct ContextRelease {
    void operator()(GdkGLContext* context) const { g_object_unref(context); }
};
using ContextRef = std::unique_ptr<GdkGLContext, ContextRelease>;

// A realized GL context of `display`, with whether its renderer is a software
// one; none without OpenGL.
ContextRef realizedContext(GdkDisplay* display, bool& software) {
    if (!display) return nullptr;
    GError* error = nullptr;
    ContextRef context(gdk_display_create_gl_context(display, &error));
    if (!context) {
        if (error) g_error_free(error);
        return nullptr;
    }
    if (!gdk_gl_context_realize(context.get(), &error)) {
        if (error) g_error_free(error);
        return nullptr;
    }
    gdk_gl_context_make_current(context.get());
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    software = QuickGLSession::isSoftwareRenderer(renderer ? renderer : "");
    gdk_gl_context_clear_current();
    return context;
}

// A connection of our own to the X server, open until the toolkit has its
// own: an X server whose last client leaves resets itself (Xorg and Xvfb
// unless told not to), and the toolkit's connection, made while that reset
// runs, holds its start until the reset is over (half a second to a second
// on a bare server the player is alone on).
using XConnection = XDisplayConnection;

// Whether the X server the toolkit will open offers GLX, asked on
// `connection` (opened here).
bool xServerHasGLX(XConnection& connection) {
    connection.reset(XOpenDisplay(nullptr));
    if (!connection) return false;
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(connection.get(), "GLX", &opcode, &event, &error) != 0;
}

bool waylandSession() {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const char* backend = g_getenv("GDK_BACKEND");
    return wayland && *wayland && !(backend && std::string_view(backend).starts_with("x11"));
}

// The X connection it asked on, if it made one (kept until the toolkit has
// started). `rendererChosen`: GSK_RENDERER is set; `gpu`: the computer has a
// GPU device.
XConnection chooseToolkitDebug(bool rendererChosen, bool gpu, EnvMap& environment) {
    const char* set = g_getenv("GDK_DEBUG");
    std::optional<std::string> chosen = set ? std::optional<std::string>(set) : std::nullopt;
    bool wayland = waylandSession();
    // The X connection is made only when its answer can matter.
    XConnection asked;
    bool glx = !(chosen && !chosen->empty()) && rendererChosen && !wayland && !gpu && xServerHasGLX(asked);
    if (auto flags = QuickGLSession::toolkitDebugFor(chosen, rendererChosen, wayland, gpu, glx)) {
        g_setenv("GDK_DEBUG", flags->c_str(), TRUE);
        environment["GDK_DEBUG"] = *flags;
    }
    return asked;
}

}  // namespace

namespace {

// Windows drawn by cairo show the pictures the copier reads back: they are
// drawn with a context of the player's own, which the toolkit never has to
// start OpenGL for.
bool drawnByCairoRenderer() {
    const char* renderer = g_getenv("GSK_RENDERER");
    return renderer && std::string_view(renderer) == "cairo";
}

// The player's own context: the one made while the toolkit started, else a
// new one, on its way.
std::unique_ptr<QuickEGLContext> ownContext() {
    auto own = QuickEGLContext::takePrepared();
    return own ? std::move(own) : QuickEGLContext::make();
}

// A session on the player's own context once it is made (`own` ready), else
// on the toolkit's context standing in; none without either.
std::shared_ptr<QuickGLSession> sessionOn(std::unique_ptr<QuickEGLContext> own, GdkDisplay* display,
                                          QuickGLSession::Options options) {
    if (own && own->ready()) return QuickGLSession::make(std::move(own), !GraphicsDevice::present(), std::move(options));
    bool software = false;
    ContextRef context = realizedContext(display, software);
    if (!context) return nullptr;
    return QuickGLSession::make(std::make_unique<GdkSessionContext>(context.release()), software, std::move(options));
}

}  // namespace

std::shared_ptr<QuickGLSession> QuickGLArea::makeSession(GdkDisplay* display, QuickGLSession::Options options) {
    // The one made while the toolkit started is taken as it is (it is
    // waited for where it is first used); a new one is waited for here, and
    // the toolkit's context stands in when it fails.
    if (drawnByCairoRenderer()) {
        auto own = QuickEGLContext::takePrepared();
        if (own) return QuickGLSession::make(std::move(own), !GraphicsDevice::present(), std::move(options));
        return sessionOn(QuickEGLContext::make(), display, std::move(options));
    }
    return sessionOn(nullptr, display, std::move(options));
}

std::function<void()> QuickGLArea::makeSessionSoon(GdkDisplay* display, QuickGLSession::Options options,
                                                   SessionMade made) {
    if (!drawnByCairoRenderer()) {
        made(sessionOn(nullptr, display, std::move(options)));
        return [] {};
    }
    struct Soon {
        std::unique_ptr<QuickEGLContext> own;
        GdkDisplay* display;
        QuickGLSession::Options options;
        SessionMade made;
    };
    auto soon = std::make_shared<Soon>(Soon{ownContext(), display, std::move(options), std::move(made)});
    auto finish = [soon] {
        if (!soon->made) return;
        auto made = std::exchange(soon->made, nullptr);
        made(sessionOn(std::move(soon->own), soon->display, std::move(soon->options)));
    };
    // The context's thread only hands the answer to the main loop.
    soon->own->whenReady([finish] { MainQueue::post(finish); });
    return finish;
}

std::optional<std::string> QuickGLArea::chooseWindowRenderer(EnvMap& environment, bool filmSoon) {
    // The toolkit reads GDK_DEBUG once, when it starts, and GSK_RENDERER
    // once, when it makes its first window's renderer. Every change to the
    // environment is made before the pictures' context starts on its own
    // thread: the graphics libraries it loads read the environment there,
    // and a variable set meanwhile can free the table they are reading.
    const char* chosen = g_getenv("GSK_RENDERER");
    const bool choosing = !(chosen && *chosen);
    const bool gpu = GraphicsDevice::present();
    XConnection asked = chooseToolkitDebug(!choosing, gpu, environment);
    auto useRenderer = [&environment](const std::optional<std::string>& renderer) {
        if (!renderer) return;
        g_setenv("GSK_RENDERER", renderer->c_str(), TRUE);
        environment["GSK_RENDERER"] = *renderer;
    };
    // Without a GPU device OpenGL can only be a software renderer, so the
    // windows are drawn by cairo without asking the toolkit's OpenGL (which
    // then never starts), and a film's pictures' own context is made from
    // now on, while the toolkit starts. Without a film to show the driver
    // (its compiler and its threads) is not started for nothing.
    bool software = choosing && !gpu;
    std::optional<std::string> renderer;
    if (software) {
        renderer = QuickGLSession::windowRendererFor(std::nullopt, software);
        useRenderer(renderer);
        if (filmSoon) QuickEGLContext::prepare();
    }
    // The toolkit connects before the check's connection closes.
    bool started = gtk_init_check();
    asked.reset();
    if (!started || !choosing) return std::nullopt;
    if (software) return renderer;
    if (!realizedContext(gdk_display_get_default(), software)) return std::nullopt;
    renderer = QuickGLSession::windowRendererFor(std::nullopt, software);
    useRenderer(renderer);
    return renderer;
}

void QuickGLArea::settle() { QuickEGLContext::settle(); }

QuickGLArea::QuickGLArea(std::shared_ptr<QuickGLSession> session) : session_(std::move(session)) {
    // The picture itself: the player's controls are what assistive technology reads.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    context_ = static_cast<GdkGLContext*>(session_->nativeContext());
    if (context_) g_object_ref(context_);
    set_has_depth_buffer(false);
    set_has_stencil_buffer(false);
    set_auto_render(false);
    // GTK's way to reuse a context: the area draws with the session's.
    g_signal_connect(gobj(), "create-context", G_CALLBACK(+[](GtkGLArea*, gpointer self) -> GdkGLContext* {
                         auto* area = static_cast<QuickGLArea*>(self);
                         return area->context_ ? GDK_GL_CONTEXT(g_object_ref(area->context_)) : nullptr;
                     }),
                     this);
    signal_render().connect(
        [this](const Glib::RefPtr<Gdk::GLContext>&) {
            session_->canDraw();
            session_->draw([this] {
                const auto& drawn = session_->viewDrawn();
                if (!drawn) return;
                GLint viewport[4] = {0, 0, 0, 0};
                glGetIntegerv(GL_VIEWPORT, viewport);
                drawn(viewport[2], viewport[3]);
            });
            return true;
        },
        false);
    session_->bindView([this] {
        // Under the cairo renderer this may run on the drawing thread, which
        // exists only while copier_ does.
        if (copier_) {
            copier_->want();
        } else {
            queue_render();
        }
    });
    signal_map().connect([this] {
        watchToplevel();
        if (!context_ || drawnByCairo()) startCopier();
        updateVisibility();
    });
    signal_unmap().connect([this] { updateVisibility(); });
}

QuickGLArea::~QuickGLArea() {
    // No call reaches the drawing thread after this, and it ends after the
    // one it runs; only then does the draw request go.
    session_->setServiceRunner({});
    // The copy the thread may be making reaches the copier through copier_
    // to its end, so the thread ends before the pointer lets go (reset()
    // clears it first, then destroys).
    if (copier_) copier_->stop();
    copier_.reset();
    session_->unbindView();
    dropCopyBuffers();
    if (watchedClock_ && paintHandler_) g_signal_handler_disconnect(watchedClock_, paintHandler_);
    if (watchedClock_) g_object_remove_weak_pointer(G_OBJECT(watchedClock_), &watchedClock_);
    if (watchedSurface_ && stateHandler_) g_signal_handler_disconnect(watchedSurface_, stateHandler_);
    if (watchedSurface_) g_object_remove_weak_pointer(G_OBJECT(watchedSurface_), &watchedSurface_);
    if (context_) g_object_unref(context_);
}

bool QuickGLArea::drawnByCairo() {
    auto* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

void QuickGLArea::on_realize() {
    if (context_) {
        Gtk::GLArea::on_realize();
        return;
    }
    // The session's context is the player's own, which only the copier
    // draws with: the area is realized as a plain widget and makes no
    // context of the toolkit's (whose OpenGL may not even be started).
    GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->realize(GTK_WIDGET(gobj()));
}

void QuickGLArea::on_unrealize() {
    // GtkGLArea makes the context current here to free its buffers; the
    // drawing thread holds the lock whenever the context is current there.
    session_->withContextLock([this] { Gtk::GLArea::on_unrealize(); });
}

void QuickGLArea::startCopier() {
    if (!copier_) {
        copier_ = std::make_unique<QuickPictureCopier>(
            [this] { copyPicture(); }, [this] { queue_draw(); },
            [](std::function<void()> fn) { MainQueue::post(std::move(fn)); });
        QuickPictureCopier* copier = copier_.get();
        session_->setServiceRunner([copier](std::function<void()> job) { copier->run(std::move(job)); });
        copier_->want();
    }
    watchFrameClock();
}

void QuickGLArea::watchFrameClock() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock || clock == watchedClock_) return;
    if (watchedClock_) {
        if (paintHandler_) g_signal_handler_disconnect(watchedClock_, paintHandler_);
        g_object_remove_weak_pointer(G_OBJECT(watchedClock_), &watchedClock_);
    }
    watchedClock_ = clock;
    g_object_add_weak_pointer(G_OBJECT(clock), &watchedClock_);
    paintHandler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                         auto* area = static_cast<QuickGLArea*>(self);
                                         if (area->copier_) area->copier_->painted();
                                     }),
                                     this);
}

void QuickGLArea::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (context_ && !drawnByCairo()) {
        Gtk::GLArea::snapshot_vfunc(snapshot);
        return;
    }
    // The area's own way hands cairo a GL texture, which GTK 4.8 reads back
    // and converts pixel by pixel through floats on every window frame (a
    // memory texture too). Read back in cairo's own pixel format and drawn as
    // cairo, the picture is composited once, as an opaque image; it is drawn
    // and read back on the copier's thread, never in the window's frame.
    if (!copier_) startCopier();
    if (!wantCopySize(get_width(), get_height())) return;
    cairo_surface_t* picture = copier_->show();
    if (!picture) return;
    // A picture of the size before a resize fills the area until the next.
    int pictureWidth = cairo_image_surface_get_width(picture);
    int pictureHeight = cairo_image_surface_get_height(picture);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    if (pictureWidth != get_width() || pictureHeight != get_height())
        cairo_scale(cr, static_cast<double>(get_width()) / pictureWidth,
                    static_cast<double>(get_height()) / pictureHeight);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

bool QuickGLArea::wantCopySize(int areaWidth, int areaHeight) {
    int scale = get_scale_factor();
    int width = areaWidth * scale, height = areaHeight * scale;
    if (width <= 0 || height <= 0) return false;
    bool resized = false;
    {
        std::lock_guard guard(copySizeLock_);
        if (width != wantedWidth_ || height != wantedHeight_) {
            wantedWidth_ = width;
            wantedHeight_ = height;
            resized = true;
        }
    }
    if (resized) copier_->want();
    return true;
}

void QuickGLArea::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::GLArea::size_allocate_vfunc(width, height, baseline);
    // The copier learns the size from the layout, before the window's frame
    // is drawn: the first picture is made while the rest of the window is.
    if (copier_) wantCopySize(width, height);
}

void QuickGLArea::copyPicture() {
    int width = 0, height = 0;
    {
        std::lock_guard guard(copySizeLock_);
        width = wantedWidth_;
        height = wantedHeight_;
    }
    if (width <= 0 || height <= 0) return;
    // Waiting for a picture to come free happens before the context is
    // taken; the engine's frame is drawn even when none does.
    auto slot = copier_->acquire(width, height, 0.1);
    session_->withCurrentContext([&] {
        if (copyFramebuffer_ == 0 || width != copyWidth_ || height != copyHeight_) {
            if (copyRenderbuffer_ == 0) glGenRenderbuffers(1, &copyRenderbuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, copyRenderbuffer_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
            if (copyFramebuffer_ == 0) glGenFramebuffers(1, &copyFramebuffer_);
            glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, copyRenderbuffer_);
            copyWidth_ = width;
            copyHeight_ = height;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, copyFramebuffer_);
        glViewport(0, 0, width, height);
        session_->canDraw();
        // The engine draws the picture's top row first, so the rows read
        // back are already in the image's order (no pass turning them over).
        session_->draw(
            [&] {
                if (slot) {
                    // RGB24 is 0xXXRRGGBB words, opaque.
                    auto stride = static_cast<std::size_t>(slot.stride);
                    glPixelStorei(GL_PACK_ALIGNMENT, 4);
                    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
                    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, slot.pixels);
                    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
                }
                if (const auto& drawn = session_->viewDrawn()) drawn(width, height);
            },
            true);
    });
    if (slot) copier_->publish();
}

void QuickGLArea::dropCopyBuffers() {
    if (copyFramebuffer_ == 0 && copyRenderbuffer_ == 0) return;
    session_->withCurrentContext([this] {
        if (copyFramebuffer_) glDeleteFramebuffers(1, &copyFramebuffer_);
        if (copyRenderbuffer_) glDeleteRenderbuffers(1, &copyRenderbuffer_);
        copyFramebuffer_ = copyRenderbuffer_ = 0;
    });
}

bool QuickGLArea::failed() const { return gtk_gl_area_get_error(GTK_GL_AREA(const_cast<GtkGLArea*>(gobj()))) != nullptr; }

bool QuickGLArea::countsAsVisible() const {
    if (!get_mapped()) return false;
    auto* root = gtk_widget_get_native(GTK_WIDGET(const_cast<GtkGLArea*>(gobj())));
    if (!root) return false;
    GdkSurface* surface = gtk_native_get_surface(root);
    if (surface && GDK_IS_TOPLEVEL(surface)) {
        if (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) return false;
    }
    return true;
}

void QuickGLArea::updateVisibility() { session_->setVisible(countsAsVisible()); }

void QuickGLArea::watchToplevel() {
    auto* root = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GdkSurface* surface = root ? gtk_native_get_surface(root) : nullptr;
    if (!surface || surface == watchedSurface_) return;
    if (watchedSurface_ && stateHandler_) {
        g_signal_handler_disconnect(watchedSurface_, stateHandler_);
        g_object_remove_weak_pointer(G_OBJECT(watchedSurface_), &watchedSurface_);
    }
    watchedSurface_ = surface;
    g_object_add_weak_pointer(G_OBJECT(surface), &watchedSurface_);
    stateHandler_ = g_signal_connect(surface, "notify::state", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                                         static_cast<QuickGLArea*>(self)->updateVisibility();
                                     }),
                                     this);
}

}  // namespace orlen
