/*
 * Schedules and draws an engine's frames in one GL context, for a view when it is visible and into
 * a small hidden framebuffer when it is not. The engine's update handler leads through the service
 * route to service(), which records a new frame as owed and either asks the view to draw or
 * settles the frame hidden. The view answers with canDraw() and then draw(), and a delayed
 * backstop covers a visible view that does not get that far. contextLock_ covers use of the
 * context and is taken before lock_, which guards the flags and is released before the engine or a
 * callback is called. attach() comes first, and after detach() no renderer is accepted.
 */
#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include <epoxy/gl.h>

#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

// Adapts a shared render context to the frame source interface, so the session can drive it
// without knowing its type. The shared pointer keeps the context alive for as long as the source
// exists.
class RenderContextSource final : public QuickFrameSource {
public:
    explicit RenderContextSource(std::shared_ptr<MPVRenderContext> context) : context_(std::move(context)) {}
    bool needsFrame() override { return context_->needsFrame(); }
    std::int32_t render(int fbo, int width, int height, bool topRowFirst) override {
        // The last argument has the opposite sense on the two sides: topRowFirst false becomes
        // true here.
        return context_->render(fbo, width, height, !topRowFirst);
    }
    std::int32_t pass(int fbo, int width, int height) override { return context_->pass(fbo, width, height); }
    void reportSwap() override { context_->reportSwap(); }
    void setUpdateHandler(std::function<void()> handler) override { context_->setUpdateHandler(std::move(handler)); }
    void free() override { context_->free(); }

private:
    std::shared_ptr<MPVRenderContext> context_;
};

// Seconds on the steady clock, so changes to the wall clock cannot stretch or cut short the waits
// measured with it. Only differences between two readings mean anything.
double uptime() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

std::unique_ptr<QuickFrameSource> frameSourceOf(std::shared_ptr<MPVRenderContext> context) {
    return std::make_unique<RenderContextSource>(std::move(context));
}

// Matches by substring and by case, since drivers add details to the name: "llvmpipe (LLVM, 256
// bits)" counts as software.
bool QuickGLSession::isSoftwareRenderer(const std::string& renderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast"}) {
        if (renderer.find(name) != std::string::npos) return true;
    }
    return false;
}

// An empty choice counts as none, so with a software renderer both an unset and an empty value
// give "cairo", while "gl" is left alone.
std::optional<std::string> QuickGLSession::windowRendererFor(const std::optional<std::string>& chosen, bool software) {
    if (chosen && !chosen->empty()) return std::nullopt;
    if (!software) return std::nullopt;
    return std::string("cairo");
}

// The order of the tests decides. An existing debug value or a GPU device leaves everything as it
// is. Without either, no chosen renderer gives "gl-disable" on Wayland and X alike; with a
// renderer chosen, "gl-glx" results only off Wayland and with glx true.
std::optional<std::string> QuickGLSession::toolkitDebugFor(const std::optional<std::string>& chosen,
                                                           bool rendererChosen, bool wayland, bool gpuDevice,
                                                           bool glx) {
    if ((chosen && !chosen->empty()) || gpuDevice) return std::nullopt;
    if (!rendererChosen) return std::string("gl-disable");
    if (wayland || !glx) return std::nullopt;
    return std::string("gl-glx");
}

std::shared_ptr<QuickGLSession> QuickGLSession::make(std::unique_ptr<QuickGLContext> context, bool software,
                                                     Options options) {
    if (!context) return nullptr;
    return std::shared_ptr<QuickGLSession>(new QuickGLSession(std::move(context), software, std::move(options)));
}

QuickGLSession::QuickGLSession(std::unique_ptr<QuickGLContext> context, bool software, Options options)
    : context_(std::move(context)), software_(software), options_(std::move(options)) {
    // Checked once here because the clock is later dereferenced without a test, on each
    // announcement and each failed draw.
    if (!options_.clock) throw std::invalid_argument("QuickGLSession: no clock was given");
}

QuickGLSession::~QuickGLSession() {
    // Read under lock_ in a scope of its own: detach() takes contextLock_ and then lock_, so lock_
    // has to be free again before the call.
    bool attached;
    {
        std::lock_guard guard(lock_);
        attached = renderer_ != nullptr || offscreenFBO_ != 0;
    }
    // A host that never detached: the context is still ours to make current.
    if (attached) detach();
}

// Runs a job later on the main queue, at once in turn or after a delay in seconds. Only a weak
// reference travels with it, so a waiting job does not keep the session alive, and one that
// outlives the session does nothing.
void QuickGLSession::post(std::function<void(QuickGLSession&)> job, double delay) {
    std::weak_ptr<QuickGLSession> weak = weak_from_this();
    auto run = [weak, job = std::move(job)] {
        if (auto self = weak.lock()) job(*self);
    };
    if (delay > 0) {
        MainQueue::after(delay, std::move(run));
    } else {
        MainQueue::post(std::move(run));
    }
}

// Calls the factory with the context current and contextLock_ held, so it may create GL objects.
// Once the session is closed the factory is not called. If it throws, the context is released
// before the exception goes on; if it returns null, the session stays without a renderer.
void QuickGLSession::attach(const std::function<std::unique_ptr<QuickFrameSource>()>& make) {
    std::lock_guard contextGuard(contextLock_);
    context_->makeCurrent();
    bool closed;
    {
        std::lock_guard guard(lock_);
        closed = closed_;
    }
    if (!closed) {
        std::shared_ptr<QuickFrameSource> renderer;
        try {
            renderer = make();
        } catch (...) {
            context_->clearCurrent();
            throw;
        }
        if (renderer) {
            {
                std::lock_guard guard(lock_);
                renderer_ = renderer;
                redraw_ = true;
            }
            // The handler holds the route itself and only a weak reference to the session, so it
            // touches no session state on whatever thread it is called. It queues service() and
            // leaves the GL work to that.
            std::weak_ptr<QuickGLSession> weak = weak_from_this();
            renderer->setUpdateHandler([weak, route = route_] { route->schedule(weak); });
        }
    }
    context_->clearCurrent();
}

void QuickGLSession::ServiceRoute::schedule(const std::weak_ptr<QuickGLSession>& session) {
    auto job = [session] {
        if (auto self = session.lock()) self->service();
    };
    // Called under the lock: once the runner is taken away, no call to it
    // is under way and none follows.
    std::lock_guard guard(lock);
    // The runner is called with the route's lock held, so it must queue the job and not run it in
    // place: service() asks offLoop(), which takes the same lock.
    if (runner) {
        runner(std::move(job));
    } else {
        MainQueue::post(std::move(job));
    }
}

bool QuickGLSession::ServiceRoute::offLoop() {
    std::lock_guard guard(lock);
    return static_cast<bool>(runner);
}

void QuickGLSession::scheduleService() { route_->schedule(weak_from_this()); }

void QuickGLSession::setServiceRunner(std::function<void(std::function<void()>)> runner) {
    std::lock_guard guard(route_->lock);
    route_->runner = std::move(runner);
}

void QuickGLSession::withContextLock(const std::function<void()>& fn) {
    std::lock_guard contextGuard(contextLock_);
    fn();
}

// For GL work from outside the session's own drawing. Whatever context was current before is put
// back, so a caller in the middle of other GL work can go on.
void QuickGLSession::withCurrentContext(const std::function<void()>& fn) {
    std::lock_guard contextGuard(contextLock_);
    auto restore = context_->saveCurrent();
    context_->makeCurrent();
    fn();
    restore();
}

// One view at a time: a second one must wait for unbindView(). Without a bound view wantDraw()
// does nothing, while the redraw and frame flags stay set for a later view.
void QuickGLSession::bindView(std::function<void()> drawWanted) {
    if (!drawWanted) throw std::logic_error("QuickGLSession::bindView: drawWanted is empty");
    if (drawWanted_) throw std::logic_error("QuickGLSession::bindView: a view is already bound");
    drawWanted_ = std::move(drawWanted);
}

void QuickGLSession::unbindView() { drawWanted_ = nullptr; }

void QuickGLSession::wantDraw() {
    if (drawWanted_) drawWanted_();
}

// A hidden view is not asked to draw, but redraw_ stays set and the next canDraw() answers yes.
// wantDraw() runs after lock_ is released because the view's callback may come back into the
// session.
void QuickGLSession::requestRedraw() {
    bool visible;
    {
        std::lock_guard guard(lock_);
        redraw_ = true;
        visible = visible_;
    }
    if (visible) wantDraw();
}

void QuickGLSession::setVisible(bool visible) {
    {
        std::lock_guard guard(lock_);
        visible_ = visible;
        if (visible) redraw_ = true;
    }
    if (visible) {
        wantDraw();
    } else {
        // A frame owed when the view disappears would get no draw from it, so a service pass is
        // queued to settle it hidden.
        scheduleService();
    }
}

// Two flags with different ends: owed_ is what the engine still waits for and is cleared by a
// hidden draw too, while unshown_ lasts until the view has drawn. The generation lets a delayed
// check tell this announcement from a later one.
void QuickGLSession::noteAnnouncement() {
    std::lock_guard guard(lock_);
    owed_ = true;
    unshown_ = true;
    ++owedGeneration_;
    ++counters_.announcements;
    lastAnnounced_ = options_.clock->monotonic();
}

void QuickGLSession::service() {
    std::lock_guard contextGuard(contextLock_);
    bool visible, gaveUp;
    std::shared_ptr<QuickFrameSource> renderer;
    {
        std::lock_guard guard(lock_);
        // A rehearsal counts as hidden even when the view is on screen, so its frames go to the
        // hidden framebuffer.
        visible = visible_ && !rehearsing_;
        gaveUp = gaveUp_;
        renderer = renderer_;
    }
    if (!renderer || gaveUp) return;
    auto restore = context_->saveCurrent();
    context_->makeCurrent();
    if (renderer->needsFrame()) noteAnnouncement();
    bool schedule = false, owed;
    std::int64_t generation = 0;
    bool offLoop = route_->offLoop();
    {
        std::lock_guard guard(lock_);
        owed = owed_;
        // One backstop per generation: after generation 7 has been given one, another service()
        // with no new frame posts none, and generation 8 gets its own. With a service runner set,
        // no backstop is posted.
        if (visible && owed && owedGeneration_ != scheduledBackstop_ && !offLoop) {
            scheduledBackstop_ = owedGeneration_;
            generation = owedGeneration_;
            schedule = true;
        }
    }
    if (owed) {
        if (visible) {
            if (schedule) post([generation](QuickGLSession& s) { s.backstopCheck(generation); }, options_.onScreenGrace);
            wantDraw();
        } else {
            drawOwedHidden(renderer);
        }
    }
    restore();
}

void QuickGLSession::backstopCheck(std::int64_t generation) {
    std::lock_guard contextGuard(contextLock_);
    bool noted;
    std::shared_ptr<QuickFrameSource> renderer;
    bool gaveUp;
    {
        std::lock_guard guard(lock_);
        // The frame was drawn in the meantime, or a newer one was announced; in both cases this
        // check no longer applies.
        if (!owed_ || owedGeneration_ != generation) return;
        noted = notedBackstop_;
        notedBackstop_ = true;
        renderer = renderer_;
        gaveUp = gaveUp_;
    }
    if (!renderer || gaveUp) return;
    if (!noted && options_.timingMark) {
        // The grace is in seconds: 0.25 is reported as 250 ms. The mark is made once per session,
        // however often the backstop draws.
        auto ms = static_cast<long long>(std::llround(options_.onScreenGrace * 1000));
        options_.timingMark("a visible window did not draw a frame within " + std::to_string(ms) + " ms; drawn hidden");
    }
    {
        std::lock_guard guard(lock_);
        ++counters_.backstopDraws;
    }
    auto restore = context_->saveCurrent();
    context_->makeCurrent();
    drawOwedHidden(renderer);
    restore();
}

// Expects contextLock_ held and the context current, as its callers arrange.
void QuickGLSession::drawOwedHidden(const std::shared_ptr<QuickFrameSource>& renderer) {
    // The context is the view's too: its framebuffer and viewport are put
    // back afterwards, or the view's next draw would take the hidden size.
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Made on first use, kept for later hidden draws and deleted in detach(). The size is fixed,
    // so it does not follow the view.
    if (offscreenFBO_ == 0) {
        glGenRenderbuffers(1, &offscreenRB_);
        glBindRenderbuffer(GL_RENDERBUFFER, offscreenRB_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, hiddenWidth, hiddenHeight);
        glGenFramebuffers(1, &offscreenFBO_);
        glBindFramebuffer(GL_FRAMEBUFFER, offscreenFBO_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, offscreenRB_);
    }
    // Nothing drawn here is ever shown: only a rehearsal (the warm-up, which
    // readies the drawing itself) draws; otherwise the frame's timing goes on
    // without drawing or uploading it, and the view's next draw shows the
    // frame current then.
    bool rehearsing = false;
    {
        std::lock_guard guard(lock_);
        rehearsing = rehearsing_;
    }
    std::int32_t result = rehearsing
                              ? renderer->render(static_cast<int>(offscreenFBO_), hiddenWidth, hiddenHeight, false)
                              : renderer->pass(static_cast<int>(offscreenFBO_), hiddenWidth, hiddenHeight);
    glFlush();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (result >= 0) renderer->reportSwap();
    Accounting accounting = account(result);
    bool rehearsed = false;
    {
        std::lock_guard guard(lock_);
        ++counters_.hiddenDraws;
        if (result >= 0) {
            owed_ = false;
            // Hidden work satisfies the engine but not the viewer, so the next canDraw() still
            // answers yes.
            unshown_ = true;
            rehearsed = rehearsing_;
        } else if (!accounting.persistent) {
            // Forgets that this generation had its backstop, so the retry queued below can
            // schedule another for the same frame.
            scheduledBackstop_ = -1;
        }
    }
    if (result < 0 && !accounting.persistent) post([](QuickGLSession& s) { s.scheduleService(); }, 0.02);
    report(result, accounting);
    if (rehearsed) {
        post([](QuickGLSession& s) {
            if (s.options_.rehearsalDrawn) s.options_.rehearsalDrawn();
        });
    }
}

// Tracks a run of failures. Failures at 10.0 and 10.5 s change nothing, and one at 11.0 gives up
// and is marked persistent; a success at 10.7 would have ended the run, and the second would be
// counted anew from the next failure. firstError is set once per session, not once per run.
QuickGLSession::Accounting QuickGLSession::account(std::int32_t result) {
    std::lock_guard guard(lock_);
    Accounting out;
    if (result < 0) {
        double now = options_.clock->monotonic();
        if (!failingSince_) failingSince_ = now;
        out.firstError = !reportedError_;
        reportedError_ = true;
        if (now - *failingSince_ >= 1.0 && !gaveUp_) {
            gaveUp_ = true;
            out.persistent = true;
        }
    } else {
        failingSince_.reset();
    }
    return out;
}

void QuickGLSession::report(std::int32_t result, Accounting accounting) {
    if (!accounting.firstError && !accounting.persistent) return;
    bool persistent = accounting.persistent;
    // Posted because the callers still hold contextLock_; the host's handler runs later from the
    // main queue.
    post([result, persistent](QuickGLSession& s) {
        if (s.options_.renderError) s.options_.renderError(result, persistent);
    });
}

// Answers whether the view has anything new to draw, and uses up the redraw request in doing so: a
// caller that gets true should go on to draw(). The context is left current.
bool QuickGLSession::canDraw() {
    std::lock_guard contextGuard(contextLock_);
    bool answer, gaveUp;
    std::shared_ptr<QuickFrameSource> renderer;
    {
        std::lock_guard guard(lock_);
        answer = redraw_;
        redraw_ = false;
        renderer = renderer_;
        gaveUp = gaveUp_;
    }
    if (renderer && !gaveUp) {
        context_->makeCurrent();
        // noteAnnouncement() takes lock_ itself, so the guard comes after it.
        if (renderer->needsFrame()) noteAnnouncement();
        std::lock_guard guard(lock_);
        if (unshown_) {
            // Tells draw() that a real frame is behind this pass, not just a repaint after a
            // resize.
            frameDue_ = true;
            answer = true;
        }
    }
    return answer;
}

// Draws into whatever framebuffer is bound, at the viewport's size: a viewport of 0, 0, 1280, 720
// gives a 1280 by 720 picture. finish runs with the context current and the target bound again,
// before the swap is reported, also when rendering failed.
void QuickGLSession::draw(const std::function<void()>& finish, bool topRowFirst) {
    std::lock_guard contextGuard(contextLock_);
    context_->makeCurrent();
    bool gaveUp;
    std::shared_ptr<QuickFrameSource> renderer;
    {
        std::lock_guard guard(lock_);
        gaveUp = gaveUp_;
        renderer = renderer_;
    }
    if (!renderer || gaveUp) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (finish) finish();
        return;
    }
    GLint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::int32_t result = renderer->render(framebuffer, viewport[2], viewport[3], topRowFirst);
    // libmpv leaves framebuffer 0 bound; the view reads its own afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    if (finish) finish();
    Accounting accounting = account(result);
    bool swap = false, first = false;
    {
        std::lock_guard guard(lock_);
        if (result < 0) {
            // The picture is still missing, so the next canDraw() must answer yes; after giving up
            // there is nothing left to try.
            if (!gaveUp_) redraw_ = true;
        } else {
            swap = true;
            // Counts only a draw with a frame due, so a black or repeated picture does not
            // announce the first frame.
            if (frameDue_ && !drewFirstFrame_ && !rehearsing_ && !holdingFirstFrame_) {
                drewFirstFrame_ = true;
                first = true;
            }
            owed_ = unshown_ = frameDue_ = false;
        }
    }
    if (swap) renderer->reportSwap();
    report(result, accounting);
    if (first) {
        post([](QuickGLSession& s) {
            if (s.options_.firstFrameDrawn) s.options_.firstFrameDrawn();
        });
    }
}

// Ends drawing for good. The renderer is taken out under lock_, so later calls find none, and it
// is freed with the context still current, once the engine has been quiet for a while or the wait
// has run out.
void QuickGLSession::detach() {
    std::lock_guard contextGuard(contextLock_);
    context_->makeCurrent();
    std::shared_ptr<QuickFrameSource> renderer;
    bool owed, gaveUp, announced;
    double quietSoFar = 0;
    {
        std::lock_guard guard(lock_);
        renderer = std::move(renderer_);
        renderer_.reset();
        closed_ = true;
        owed = owed_;
        gaveUp = gaveUp_;
        announced = counters_.announcements > 0;
        // A length of time, not a moment, so it can be carried over to uptime() below even if the
        // session's clock starts elsewhere.
        if (announced) quietSoFar = std::max(0.0, options_.clock->monotonic() - lastAnnounced_);
    }
    if (renderer && !gaveUp) {
        auto drawHidden = [&] { drawOwedHidden(renderer); };
        bool due = renderer->needsFrame();
        if (owed || due) drawHidden();
        // An engine that never announced a frame and has none due shows no
        // video: nothing is in flight, so there is no quiet to wait for. One
        // whose last frame came long enough ago (a picture that stands still,
        // the warm-up's frame) has had its quiet already.
        double start = uptime(), last = (owed || due) ? start : start - quietSoFar;
        // Each new frame restarts the quiet period, and the 0.15 s limit keeps an engine that goes
        // on announcing from holding up the close. If the last announcement was already
        // quietBeforeFree ago and nothing is due, the first turn leaves the loop without sleeping.
        while ((announced || owed || due) && uptime() - start < 0.15) {
            if (renderer->needsFrame()) {
                drawHidden();
                last = uptime();
            } else {
                if (uptime() - last >= quietBeforeFree) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    if (renderer) renderer->free();
    if (offscreenFBO_) glDeleteFramebuffers(1, &offscreenFBO_);
    if (offscreenRB_) glDeleteRenderbuffers(1, &offscreenRB_);
    offscreenFBO_ = offscreenRB_ = 0;
    context_->clearCurrent();
}

// Holds contextLock_ throughout, so no draw sees the change half made. Starting only sets the
// flag; ending also settles a frame still owed, which by then is passed and not rendered.
void QuickGLSession::setRehearsing(bool rehearsing) {
    std::lock_guard contextGuard(contextLock_);
    bool owed, gaveUp;
    std::shared_ptr<QuickFrameSource> renderer;
    {
        std::lock_guard guard(lock_);
        if (rehearsing_ == rehearsing) return;
        rehearsing_ = rehearsing;
        owed = owed_;
        gaveUp = gaveUp_;
        renderer = renderer_;
    }
    if (rehearsing) return;
    if (owed && renderer && !gaveUp) {
        auto restore = context_->saveCurrent();
        context_->makeCurrent();
        drawOwedHidden(renderer);
        restore();
    }
    std::lock_guard guard(lock_);
    // Must follow the hidden draw above, which sets unshown_ again. Cleared here, the rehearsal's
    // frame cannot count as the film's first one.
    unshown_ = false;
    frameDue_ = false;
}

// Holds back the first-frame callback, not the drawing. A draw made meanwhile uses up its frame,
// so after the release the callback waits for a draw with another frame due.
void QuickGLSession::holdFirstFrame(bool hold) {
    std::lock_guard guard(lock_);
    holdingFirstFrame_ = hold;
}

bool QuickGLSession::rehearsing() const {
    std::lock_guard guard(lock_);
    return rehearsing_;
}

bool QuickGLSession::hasGivenUp() const {
    std::lock_guard guard(lock_);
    return gaveUp_;
}

QuickGLSession::Counters QuickGLSession::counters() const {
    std::lock_guard guard(lock_);
    Counters out = counters_;
    // owed is filled in from the live flag at the time of the copy, not counted along with the
    // others.
    out.owed = owed_;
    return out;
}

}  // namespace orlen
