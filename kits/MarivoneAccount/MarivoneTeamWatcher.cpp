/*
 * Runs refreshes from the timer or on request and folds their answers into one current delivery.
 * Each takes a token, gets a number and hands the fetch to the client; the answer is posted to the
 * main queue, where answered() drops it or stores, caches and perhaps announces it. The number,
 * not the order of arrival, decides which answer stands.
 */
#include "MarivoneAccount/MarivoneTeamWatcher.hpp"

#include <cmath>

#include "Platform/Timeline.hpp"

namespace marivone::MarivoneTeam {

Watcher::Watcher(Parts parts, const Optional& app, double interval, TokenSource token, OnChange onChange)
    : parts_(std::move(parts)),
      app_(parts_.client.appName(app)),
      // A NaN or infinite period would never tick as meant: the floor.
      interval_(std::isfinite(interval) && interval > minimumInterval ? interval : minimumInterval),
      token_(std::move(token)),
      onChange_(std::move(onChange)),
      current_(parts_.client.cachedLayer(app_)) {}

Watcher::~Watcher() { timer_.cancel(); }

void Watcher::start() {
    if (current_) onChange_(*current_);
    refreshNow();
    arm();
}

void Watcher::stop() {
    timer_.cancel();
    running_ = false;
}

void Watcher::arm() {
    running_ = true;
    timer_ = parts_.timeline->after(interval_, [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.lock()) return;
        // Armed before the refresh, so a stop() made from the token source cancels the next tick
        // instead of being undone.
        arm();
        refreshNow();
    });
}

void Watcher::refreshNow() {
    std::optional<std::string> token = token_();
    if (!token) return;
    const std::uint64_t number = ++started_;
    ++underWay_;
    parts_.client.later(
        [&client = parts_.client, app = app_, token = std::move(token)] { return client.fetchDelivery(app, token); },
        [this, number, alive = std::weak_ptr<int>(alive_)](Result<Delivery> result) {
            orlen::MainQueue::post([this, number, alive, result = std::move(result)]() mutable {
                if (alive.lock()) answered(number, std::move(result));
            });
        });
}

void Watcher::answered(std::uint64_t number, Result<Delivery> result) {
    // Counted down before the early return, so failed and outdated answers no longer count as
    // under way.
    --underWay_;
    // A failure keeps what the watcher has; an answer to a refresh older than
    // the one applied last is out of date.
    if (!result || number < applied_) return;
    applied_ = number;
    const bool same = result->sameAs(current_);
    current_ = std::move(*result);
    // Saved even when nothing changed in substance, which renews the stored fetchedAt.
    parts_.client.saveCache(*current_, app_);
    if (!same) onChange_(*current_);
}

}  // namespace marivone::MarivoneTeam
