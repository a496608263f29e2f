/*
 * Chooses between resuming inside the call and queueing on the main loop.
 */
#include "Platform/MainTask.hpp"

namespace orlen::detail {

void resumeOnMain(std::coroutine_handle<> h) {
    if (MainQueue::isMainThread()) h.resume();
    else MainQueue::post([h] { h.resume(); });
}

}  // namespace orlen::detail
