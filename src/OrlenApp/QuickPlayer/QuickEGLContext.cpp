#include "OrlenApp/QuickPlayer/QuickEGLContext.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace orlen {

struct QuickEGLContext::Made {
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::string failure;
    std::vector<std::function<void()>> whenDone;
};

namespace {

std::string eglFailure(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

bool hasToken(const char* list, std::string_view token) {
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        auto end = rest.find(' ');
        if (rest.substr(0, end) == token) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// The display of EGL's device platform, initialised once for the process and
// never terminated (other contexts of the process may live on it): a GPU's
// device when there is one, else Mesa's software device. A display of this
// platform is the player's alone: EGL keeps one display per platform and
// device for the whole process, and terminating one ends every context on
// it; the web engine starts and ends a surfaceless display of its own when
// the toolkit has no OpenGL.
EGLDisplay deviceDisplay(std::string& failure) {
    static std::mutex lock;
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string why;
    std::lock_guard guard(lock);
    if (display == EGL_NO_DISPLAY && why.empty()) {
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        auto deviceString =
            reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDeviceEXT devices[16];
        EGLint count = 0;
        if (!hasToken(client, "EGL_EXT_platform_device") || !hasToken(client, "EGL_EXT_device_enumeration") ||
            !queryDevices || !deviceString || !getPlatformDisplay) {
            why = "EGL offers no device platform";
        } else if (!queryDevices(16, devices, &count) || count <= 0) {
            why = "EGL lists no device";
        } else {
            EGLDeviceEXT chosen = nullptr, software = nullptr;
            for (EGLint i = 0; i < count && !chosen; ++i) {
                const char* offered = deviceString(devices[i], EGL_EXTENSIONS);
                if (hasToken(offered, "EGL_EXT_device_drm")) chosen = devices[i];
                else if (!software && hasToken(offered, "EGL_MESA_device_software")) software = devices[i];
            }
            if (!chosen) chosen = software ? software : devices[0];
            EGLDisplay made = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, chosen, nullptr);
            if (made == EGL_NO_DISPLAY) {
                why = eglFailure("eglGetPlatformDisplayEXT");
            } else if (EGLint major = 0, minor = 0; !eglInitialize(made, &major, &minor)) {
                why = eglFailure("eglInitialize");
            } else {
                display = made;
            }
        }
    }
    failure = why;
    return display;
}

// The contexts being made, for settle().
std::mutex makingLock;
std::condition_variable makingChanged;
int making = 0;

void makeOne(QuickEGLContext::Made& made) {
    std::string failure;
    EGLDisplay display = deviceDisplay(failure);
    EGLContext context = EGL_NO_CONTEXT;
    if (display != EGL_NO_DISPLAY) {
        const char* offered = eglQueryString(display, EGL_EXTENSIONS);
        if (!hasToken(offered, "EGL_KHR_no_config_context") || !hasToken(offered, "EGL_KHR_surfaceless_context")) {
            failure = "EGL cannot make a context without a surface";
        } else if (!eglBindAPI(EGL_OPENGL_API)) {
            failure = eglFailure("eglBindAPI");
        } else {
            // A core profile as the toolkit asks for; else whatever the driver gives.
            const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
            context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, core);
            if (context == EGL_NO_CONTEXT) context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
            if (context == EGL_NO_CONTEXT) failure = eglFailure("eglCreateContext");
        }
    }
    // The driver finishes its own start the first time a context is current:
    // that is done here too, and the context let go for whichever thread
    // takes it.
    if (context != EGL_NO_CONTEXT) {
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        } else {
            failure = eglFailure("eglMakeCurrent");
            eglDestroyContext(display, context);
            context = EGL_NO_CONTEXT;
        }
    }
    eglReleaseThread();
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard guard(made.lock);
        made.display = display;
        made.context = context;
        made.failure = std::move(failure);
        made.done = true;
        waiting = std::move(made.whenDone);
        made.doneChanged.notify_all();
    }
    for (auto& ready : waiting) ready();
}

void makeAndCount(const std::shared_ptr<QuickEGLContext::Made>& made) {
    makeOne(*made);
    std::lock_guard guard(makingLock);
    --making;
    makingChanged.notify_all();
}

std::shared_ptr<QuickEGLContext::Made> startMaking() {
    auto made = std::make_shared<QuickEGLContext::Made>();
    {
        std::lock_guard guard(makingLock);
        ++making;
    }
    std::thread([made] { makeAndCount(made); }).detach();
    return made;
}

std::mutex preparedLock;
std::shared_ptr<QuickEGLContext::Made> prepared;

}  // namespace

void QuickEGLContext::prepare() {
    std::lock_guard guard(preparedLock);
    if (!prepared) prepared = startMaking();
}

std::unique_ptr<QuickEGLContext> QuickEGLContext::takePrepared() {
    std::lock_guard guard(preparedLock);
    if (!prepared) return nullptr;
    return std::unique_ptr<QuickEGLContext>(new QuickEGLContext(std::exchange(prepared, nullptr)));
}

std::unique_ptr<QuickEGLContext> QuickEGLContext::make() {
    return std::unique_ptr<QuickEGLContext>(new QuickEGLContext(startMaking()));
}

void QuickEGLContext::settle() {
    std::unique_lock guard(makingLock);
    makingChanged.wait(guard, [] { return making == 0; });
}

QuickEGLContext::QuickEGLContext(std::shared_ptr<Made> made) : made_(std::move(made)) {}

QuickEGLContext::~QuickEGLContext() {
    const Made& made = wait();
    if (made.context == EGL_NO_CONTEXT) return;
    eglBindAPI(EGL_OPENGL_API);
    if (eglGetCurrentContext() == made.context)
        eglMakeCurrent(made.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(made.display, made.context);
}

const QuickEGLContext::Made& QuickEGLContext::wait() {
    std::unique_lock guard(made_->lock);
    made_->doneChanged.wait(guard, [this] { return made_->done; });
    return *made_;
}

bool QuickEGLContext::ready() { return wait().context != EGL_NO_CONTEXT; }

void QuickEGLContext::whenReady(std::function<void()> ready) {
    {
        std::lock_guard guard(made_->lock);
        if (!made_->done) {
            made_->whenDone.push_back(std::move(ready));
            return;
        }
    }
    ready();
}

const std::string& QuickEGLContext::failure() { return wait().failure; }

// EGL keeps the client API per thread, OpenGL ES until told otherwise, and
// answers eglGetCurrentContext for that API: a thread that has not bound
// desktop OpenGL would see the context current as none (and so would
// libepoxy and the engine, which look up OpenGL's functions by it).
void QuickEGLContext::makeCurrent() {
    const Made& made = wait();
    eglBindAPI(EGL_OPENGL_API);
    if (made.context != EGL_NO_CONTEXT) eglMakeCurrent(made.display, EGL_NO_SURFACE, EGL_NO_SURFACE, made.context);
}

void QuickEGLContext::clearCurrent() {
    const Made& made = wait();
    eglBindAPI(EGL_OPENGL_API);
    if (made.context != EGL_NO_CONTEXT) eglMakeCurrent(made.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::function<void()> QuickEGLContext::saveCurrent() {
    eglBindAPI(EGL_OPENGL_API);
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    return [this, display, context, draw, read] {
        if (context != EGL_NO_CONTEXT) {
            eglMakeCurrent(display, draw, read, context);
        } else {
            clearCurrent();
        }
    };
}

}  // namespace orlen
