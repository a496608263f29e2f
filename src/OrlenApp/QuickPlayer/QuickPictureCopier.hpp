#pragma once
// The film's pictures for a window drawn by the toolkit's cairo renderer:
// a thread of its own draws and reads back each picture when one is wanted
// (a new frame from the engine, a new size), so that a window frame only
// composites the newest finished picture and a frame that changes only the
// controls reuses it.
//
// Two pictures (cairo RGB24 images, made once per size) take turns. The
// copier's thread writes only a picture that no window frame can read: not
// the one shown, nor the one a frame just stopped showing until that frame
// has been painted (`painted`), since the toolkit's last render tree may
// still hold it. A finished picture that no frame has taken yet is written
// again by the next one (the newest wins).
//
// Threads: `want`, `run` from any thread; `acquire`, `publish`, `abandon`
// on the copier's thread; `show`, `painted` and the `ready` callback on the
// main loop.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

typedef struct _cairo_surface cairo_surface_t;

namespace orlen {

class QuickPictureCopier {
public:
    // `copy` runs on the copier's thread each time a picture is wanted;
    // `ready` runs on the main loop after a picture was published (one call
    // for any number published meanwhile). `post` hands a call to the main
    // loop.
    QuickPictureCopier(std::function<void()> copy, std::function<void()> ready,
                       std::function<void(std::function<void()>)> post);
    // Ends the thread after the call it runs, if any; what is queued is dropped.
    ~QuickPictureCopier();
    // The same, while the copier is still whole: the call it runs may still
    // reach it (and its owner's pointer to it). Asks, wants and jobs after
    // this do nothing.
    void stop();
    QuickPictureCopier(const QuickPictureCopier&) = delete;
    QuickPictureCopier& operator=(const QuickPictureCopier&) = delete;

    // Asks for a new picture (several asks before the thread gets to it make one).
    void want();
    // Runs `job` on the copier's thread, after the calls queued before it.
    void run(std::function<void()> job);
    bool onThread() const;

    // A picture to write, `width` x `height` RGB24 words, rows top first;
    // waits at most `waitSeconds` for one to come free, else none.
    struct Slot {
        unsigned char* pixels = nullptr;
        int width = 0, height = 0, stride = 0;
        explicit operator bool() const { return pixels != nullptr; }
    };
    Slot acquire(int width, int height, double waitSeconds);
    // The acquired picture is finished: the newest for `show`.
    void publish();
    // The acquired picture was not written after all.
    void abandon();

    // The newest finished picture, now the shown one; the one shown before
    // retires until `painted`. The one shown already when nothing newer is
    // finished; none before the first.
    cairo_surface_t* show();
    // A window frame was painted: a retired picture may be written again.
    void painted();
    // How many pictures were published (the newest shown is number `shownSerial`).
    std::uint64_t published() const;
    std::uint64_t shownSerial() const;

private:
    enum class State { Free, Writing, Ready, Shown, Retired };
    struct Picture {
        cairo_surface_t* surface = nullptr;
        State state = State::Free;
        std::uint64_t serial = 0;
    };
    void loop();
    Picture* find(State state);

    std::function<void()> copy_;
    std::shared_ptr<std::function<void()>> ready_;  // main loop only
    std::function<void(std::function<void()>)> post_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable freed_;
    std::deque<std::function<void()>> jobs_;
    bool wanted_ = false;
    bool stopping_ = false;
    bool readyPosted_ = false;
    Picture pictures_[2];
    std::uint64_t published_ = 0;
    std::uint64_t shownSerial_ = 0;
    std::thread thread_;
};

}  // namespace orlen
