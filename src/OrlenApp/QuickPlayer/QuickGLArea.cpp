#include "OrlenApp/QuickPlayer/QuickGLArea.hpp"

#include <X11/Xlib.h>
#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "Platform/GraphicsDevice.hpp"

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

// Puts back, when it ends, the GL context that was current when it began.
class KeepCurrentContext {
public:
    KeepCurrentContext() : previous_(gdk_gl_context_get_current()) {
        if (previous_) g_object_ref(previous_);
    }
    ~KeepCurrentContext() {
        if (previous_) {
            gdk_gl_context_make_current(previous_);
            g_object_unref(previous_);
        } else {
            gdk_gl_context_clear_current();
        }
    }
    KeepCurrentContext(const KeepCurrentContext&) = delete;
    KeepCurrentContext& operator=(const KeepCurrentContext&) = delete;

private:
    GdkGLContext* previous_;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// Whether the X server the toolkit will open offers GLX.
bool xServerHasGLX() {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return false;
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display.get(), "GLX", &opcode, &event, &error) != 0;
}

bool waylandSession() {
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    const char* backend = g_getenv("GDK_BACKEND");
    return wayland && *wayland && !(backend && std::string_view(backend).starts_with("x11"));
}

void chooseToolkitDebug() {
    const char* set = g_getenv("GDK_DEBUG");
    std::optional<std::string> chosen = set ? std::optional<std::string>(set) : std::nullopt;
    bool wayland = waylandSession();
    bool gpu = GraphicsDevice::present();
    // The X connection is made only when its answer can matter.
    bool glx = !(chosen && !chosen->empty()) && !wayland && !gpu && xServerHasGLX();
    if (auto flags = QuickGLSession::toolkitDebugFor(chosen, wayland, gpu, glx)) g_setenv("GDK_DEBUG", flags->c_str(), TRUE);
}

}  // namespace

std::shared_ptr<QuickGLSession> QuickGLArea::makeSession(GdkDisplay* display, QuickGLSession::Options options) {
    bool software = false;
    ContextRef context = realizedContext(display, software);
    if (!context) return nullptr;
    return QuickGLSession::make(std::make_unique<GdkSessionContext>(context.release()), software, std::move(options));
}

std::optional<std::string> QuickGLArea::chooseWindowRenderer() {
    // The toolkit reads GDK_DEBUG once, when it starts, and GSK_RENDERER
    // once, when it makes its first window's renderer; nothing of ours runs
    // on another thread yet.
    chooseToolkitDebug();
    const char* chosen = g_getenv("GSK_RENDERER");
    if (chosen && *chosen) return std::nullopt;
    if (!gtk_init_check()) return std::nullopt;
    bool software = false;
    if (!realizedContext(gdk_display_get_default(), software)) return std::nullopt;
    auto renderer = QuickGLSession::windowRendererFor(std::nullopt, software);
    if (renderer) g_setenv("GSK_RENDERER", renderer->c_str(), TRUE);
    return renderer;
}

QuickGLArea::QuickGLArea(std::shared_ptr<QuickGLSession> session) : session_(std::move(session)) {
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
                if (!onDrawn) return;
                GLint viewport[4] = {0, 0, 0, 0};
                glGetIntegerv(GL_VIEWPORT, viewport);
                onDrawn(viewport[2], viewport[3]);
            });
            return true;
        },
        false);
    session_->onDrawWanted = [this] {
        copyWanted_ = true;
        queue_render();
    };
    signal_map().connect([this] {
        watchToplevel();
        updateVisibility();
    });
    signal_unmap().connect([this] { updateVisibility(); });
}

QuickGLArea::~QuickGLArea() {
    session_->onDrawWanted = nullptr;
    dropCopyBuffers();
    if (watchedSurface_ && stateHandler_) g_signal_handler_disconnect(watchedSurface_, stateHandler_);
    if (watchedSurface_) g_object_remove_weak_pointer(G_OBJECT(watchedSurface_), &watchedSurface_);
    if (context_) g_object_unref(context_);
}

bool QuickGLArea::drawnByCairo() {
    auto* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

void QuickGLArea::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!context_ || !drawnByCairo()) {
        Gtk::GLArea::snapshot_vfunc(snapshot);
        return;
    }
    // The area's own way hands cairo a GL texture, which GTK 4.8 reads back
    // and converts pixel by pixel through floats on every window frame (a
    // memory texture too). Read back in cairo's own pixel format and drawn as
    // cairo, the picture is composited once, as an opaque image.
    int scale = get_scale_factor();
    int width = get_width() * scale, height = get_height() * scale;
    if (width <= 0 || height <= 0) return;
    if (copyWanted_ || !copy_ || width != copyWidth_ || height != copyHeight_) drawCopy(width, height);
    if (!copy_) return;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    if (scale != 1) cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, copy_, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void QuickGLArea::drawCopy(int width, int height) {
    copyWanted_ = false;
    KeepCurrentContext kept;
    gdk_gl_context_make_current(context_);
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
    session_->draw([&] {
        // A new surface each time: the window's drawing may still hold the
        // last one. RGB24 is 0xXXRRGGBB words, opaque.
        if (copy_) cairo_surface_destroy(copy_);
        copy_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(copy_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(copy_);
            copy_ = nullptr;
            return;
        }
        auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(copy_));
        unsigned char* pixels = cairo_image_surface_get_data(copy_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // OpenGL's rows run bottom up.
        std::vector<unsigned char> row(stride);
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            unsigned char* a = pixels + stride * static_cast<std::size_t>(top);
            unsigned char* b = pixels + stride * static_cast<std::size_t>(bottom);
            std::memcpy(row.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.data(), stride);
        }
        cairo_surface_mark_dirty(copy_);
        if (onDrawn) onDrawn(width, height);
    });
}

void QuickGLArea::dropCopyBuffers() {
    if (copy_) cairo_surface_destroy(copy_);
    copy_ = nullptr;
    if (!context_ || (copyFramebuffer_ == 0 && copyRenderbuffer_ == 0)) return;
    KeepCurrentContext kept;
    gdk_gl_context_make_current(context_);
    if (copyFramebuffer_) glDeleteFramebuffers(1, &copyFramebuffer_);
    if (copyRenderbuffer_) glDeleteRenderbuffers(1, &copyRenderbuffer_);
    copyFramebuffer_ = copyRenderbuffer_ = 0;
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
