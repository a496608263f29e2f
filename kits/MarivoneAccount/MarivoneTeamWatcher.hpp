#pragma once
// Keeps an application's organisation settings layer fresh: it starts from
// the cached delivery, announces it at start before any request, then
// fetches the layer at once and every `interval` seconds (never less than
// 60) while a bearer token is to be had, and tells `onChange` when the
// delivery changes in substance (Delivery::sameAs).
//
// Refreshes may overlap (a tick during a slow answer, an explicit refresh);
// they are numbered as they start, and an answer is applied (and cached)
// only when it started after the last one applied, so a slow old answer
// never replaces a newer one. Failed refreshes are dropped silently.
//
// Main thread. The timer and the pending answers hold the watcher weakly,
// and the destructor removes the timer. The client must outlive the watcher.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "MarivoneAccount/MarivoneTeamClient.hpp"
#include "MarivoneAccount/MarivoneTeamLayer.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {
class Timeline;
}

namespace marivone::MarivoneTeam {

class Watcher {
public:
    static constexpr double minimumInterval = 60;
    // The bearer for the next refresh; none: signed out, no request.
    using TokenSource = std::function<std::optional<std::string>()>;
    using OnChange = std::function<void(const Delivery&)>;

    struct Parts {
        Client& client;
        // The refresh timer runs on it.
        std::shared_ptr<orlen::Timeline> timeline;
    };

    // `app` none: the product. Reads the cache; sends nothing.
    Watcher(Parts parts, const Optional& app, double interval, TokenSource token, OnChange onChange);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Announces `current` (when there is one), refreshes, and (re)starts the
    // repeating timer.
    void start();
    void stop();
    // One refresh, unless the token source answers none.
    void refreshNow();

    const std::string& app() const { return app_; }
    double interval() const { return interval_; }
    const std::optional<Delivery>& current() const { return current_; }
    bool running() const { return running_; }
    // Refreshes sent and not answered yet.
    int refreshesUnderWay() const { return underWay_; }

private:
    void arm();
    void answered(std::uint64_t number, Result<Delivery> result);

    Parts parts_;
    std::string app_;
    double interval_;
    TokenSource token_;
    OnChange onChange_;
    std::optional<Delivery> current_;
    bool running_ = false;
    orlen::ScopedTimer timer_;
    std::uint64_t started_ = 0;  // refreshes numbered as they start
    std::uint64_t applied_ = 0;  // the number of the answer in `current_`
    int underWay_ = 0;
    // The timer's and the answers' weak hold on the watcher.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace marivone::MarivoneTeam
