#pragma once
// An OpenGL context of the player's own for windows the toolkit draws with
// its cairo renderer, where the film's pictures are drawn and read back on a
// thread of their own (QuickPictureCopier) and the toolkit itself draws no
// OpenGL. It lives on EGL's device platform (a GPU's device, else Mesa's
// software one) without a surface, so neither a window system connection
// nor the toolkit takes part in making it, and it can be made on a thread
// while the toolkit starts: loading and starting the OpenGL driver (on a
// software renderer, the driver and its compiler: about a tenth of a
// second) then no longer holds up the main loop.
//
// A context is made on a thread of its own from the start; the first call
// that needs it (makeCurrent) waits for it there. `prepare()` starts one
// early, and `takePrepared()` hands it to the first session that asks.
#include <functional>
#include <memory>
#include <string>

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"

namespace orlen {

class QuickEGLContext final : public QuickGLContext {
public:
    struct Made;

    // Starts making the context takePrepared() hands out (later calls do
    // nothing while one is waiting to be taken).
    static void prepare();
    // The context prepare() started, on its way or made; none when nothing
    // was prepared or it was taken already.
    static std::unique_ptr<QuickEGLContext> takePrepared();
    // A new context on its way.
    static std::unique_ptr<QuickEGLContext> make();
    // Waits until no context is being made: a process must not end while
    // its OpenGL driver is being loaded and started on another thread (the
    // driver's and its compiler's own exit work would run under it).
    static void settle();

    ~QuickEGLContext() override;
    QuickEGLContext(const QuickEGLContext&) = delete;
    QuickEGLContext& operator=(const QuickEGLContext&) = delete;

    // Waits for the context; whether it could be made, and why not.
    bool ready();
    // Runs `ready` at once when the context is made (or could not be), else
    // on the thread making it as it finishes.
    void whenReady(std::function<void()> ready);
    const std::string& failure();

    // Waits for the context; without one these do nothing (each GL call then
    // meets no current context and does nothing either).
    void makeCurrent() override;
    void clearCurrent() override;
    std::function<void()> saveCurrent() override;

private:
    explicit QuickEGLContext(std::shared_ptr<Made> made);
    const Made& wait();
    std::shared_ptr<Made> made_;
};

}  // namespace orlen
