/*
 * Merges repeated requests into one redraw, posted to the main queue.
 */
#include "SettingsWindow/NextTurnRedraw.hpp"

#include "Platform/MainQueue.hpp"

namespace orlen {

void NextTurnRedraw::ask() {
    if (posted_) return;
    posted_ = true;
    MainQueue::post([this, alive = alive_] {
        if (!*alive) return;
        // Cleared first, so an ask() made inside redraw_ posts again.
        posted_ = false;
        redraw_();
    });
}

}  // namespace orlen
