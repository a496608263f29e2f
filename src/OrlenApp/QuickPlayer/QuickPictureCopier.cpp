/*
 * Draws pictures on a worker thread into two cairo surfaces that take turns, and lets the main
 * loop show the newest. A want wakes the thread, whose copy call takes a surface through `acquire`
 * and ends with `publish` or `abandon`; the posted ready call tells the main loop to `show` it.
 * One mutex guards the states, the job queue and the counters, while drawing runs unlocked because
 * a surface in Writing belongs to the thread. `painted` must follow a `show` that replaced a
 * picture, or the retired one does not come free.
 */
#include "OrlenApp/QuickPlayer/QuickPictureCopier.hpp"

#include <cairo.h>

#include <chrono>

namespace orlen {

QuickPictureCopier::QuickPictureCopier(std::function<void()> copy, std::function<void()> ready,
                                       std::function<void(std::function<void()>)> post)
    : copy_(std::move(copy)),
      ready_(std::make_shared<std::function<void()>>(std::move(ready))),
      post_(std::move(post)) {
    // Started in the body, when the members the loop uses are already initialised.
    thread_ = std::thread([this] { loop(); });
}

QuickPictureCopier::~QuickPictureCopier() {
    stop();
    for (auto& picture : pictures_) {
        if (picture.surface) cairo_surface_destroy(picture.surface);
    }
}

// May run twice, as the destructor calls it again: a joined thread is no longer joinable. It must
// not be called from the copier's own thread, which cannot join itself.
void QuickPictureCopier::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // Wakes an `acquire` waiting for a surface, so the join does not sit out its timeout.
    freed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void QuickPictureCopier::want() {
    {
        std::lock_guard guard(lock_);
        wanted_ = true;
    }
    wake_.notify_all();
}

void QuickPictureCopier::run(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

bool QuickPictureCopier::onThread() const { return std::this_thread::get_id() == thread_.get_id(); }

void QuickPictureCopier::loop() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [this] { return stopping_ || wanted_ || !jobs_.empty(); });
        if (stopping_) return;
        // Jobs go before a wanted picture; `wanted_` stays set until the queue is empty.
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // Unlocked, since the job may itself call `run`, `want` or `acquire`, which take the
            // same lock.
            guard.unlock();
            job();
            guard.lock();
            continue;
        }
        // Cleared before the copy, so a want arriving while it runs makes one more picture.
        wanted_ = false;
        guard.unlock();
        copy_();
        guard.lock();
    }
}

QuickPictureCopier::Picture* QuickPictureCopier::find(State state) {
    for (auto& picture : pictures_) {
        if (picture.state == state) return &picture;
    }
    return nullptr;
}

QuickPictureCopier::Slot QuickPictureCopier::acquire(int width, int height, double waitSeconds) {
    if (width <= 0 || height <= 0) return {};
    std::unique_lock guard(lock_);
    Picture* picture = nullptr;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSeconds);
    // With one picture shown and the other retired neither fits, and this waits for `painted`;
    // with one shown and one ready, the ready one is taken at once.
    freed_.wait_until(guard, deadline, [&] {
        // A finished picture no frame took yet is overwritten by the newer one.
        picture = find(State::Free);
        if (!picture) picture = find(State::Ready);
        return picture != nullptr || stopping_;
    });
    if (!picture || stopping_) return {};
    // Reserves the surface for the unlocked work below: `show` and `painted` look for other
    // states.
    picture->state = State::Writing;
    cairo_surface_t* surface = picture->surface;
    guard.unlock();
    // Neither shown nor retired, so no render tree holds it and its pixels
    // are the copier's. What cairo keeps attached to it from its last
    // showing is the main loop's, so an old size is let go there.
    if (!surface || cairo_image_surface_get_width(surface) != width ||
        cairo_image_surface_get_height(surface) != height) {
        if (surface) post_([surface] { cairo_surface_destroy(surface); });
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        guard.lock();
        picture->surface = surface;
        // Back to Free, so a later `acquire` can try again.
        if (!surface) picture->state = State::Free;
        guard.unlock();
        if (!surface) return {};
    }
    Slot slot;
    slot.pixels = cairo_image_surface_get_data(surface);
    slot.width = width;
    slot.height = height;
    slot.stride = cairo_image_surface_get_stride(surface);
    return slot;
}

void QuickPictureCopier::publish() {
    bool post = false;
    {
        std::lock_guard guard(lock_);
        Picture* picture = find(State::Writing);
        if (!picture) return;
        picture->state = State::Ready;
        picture->serial = ++published_;
        // Three publishes before the main loop gets its turn post one call, though the serial goes
        // up by three.
        post = !readyPosted_;
        readyPosted_ = true;
    }
    if (!post) return;
    std::weak_ptr<std::function<void()>> weak = ready_;
    post_([this, weak] {
        auto ready = weak.lock();
        if (!ready) return;  // the copier is gone (both live on the main loop)
        {
            std::lock_guard guard(lock_);
            // Cleared before the callback, so a publish during it posts a fresh call.
            readyPosted_ = false;
        }
        if (*ready) (*ready)();
    });
}

void QuickPictureCopier::abandon() {
    {
        std::lock_guard guard(lock_);
        if (Picture* picture = find(State::Writing)) picture->state = State::Free;
    }
    freed_.notify_all();
}

cairo_surface_t* QuickPictureCopier::show() {
    std::lock_guard guard(lock_);
    Picture* ready = find(State::Ready);
    Picture* shown = find(State::Shown);
    if (!ready) return shown ? shown->surface : nullptr;
    // Ready and Shown take up both pictures here, so there is never a second retired one.
    if (shown) shown->state = State::Retired;
    ready->state = State::Shown;
    shownSerial_ = ready->serial;
    // Written behind cairo's back: drop what cairo kept of it (the X
    // server's copy from when it was last shown), then take the new pixels.
    cairo_surface_flush(ready->surface);
    cairo_surface_mark_dirty(ready->surface);
    return ready->surface;
}

void QuickPictureCopier::painted() {
    bool freed = false;
    {
        std::lock_guard guard(lock_);
        if (Picture* retired = find(State::Retired)) {
            retired->state = State::Free;
            freed = true;
        }
    }
    if (freed) freed_.notify_all();
}

std::uint64_t QuickPictureCopier::published() const {
    std::lock_guard guard(lock_);
    return published_;
}

std::uint64_t QuickPictureCopier::shownSerial() const {
    std::lock_guard guard(lock_);
    return shownSerial_;
}

}  // namespace orlen
