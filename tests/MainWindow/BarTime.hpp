#pragma once
// A time line the test moves by hand, for the bar's hide: scheduled work runs
// only when advance() passes its moment.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MainWindow/BarReveal.hpp"

namespace orlen::test {

struct BarTime {
    struct Pending {
        double at;
        std::function<void()> fn;
        bool done = false;
    };
    double now = 0;
    std::vector<std::shared_ptr<Pending>> pending;

    BarReveal::Schedule schedule() {
        return [this](double seconds, std::function<void()> fn) -> std::function<void()> {
            auto p = std::make_shared<Pending>(Pending{now + seconds, std::move(fn)});
            pending.push_back(p);
            return [p] { p->done = true; };
        };
    }
    // Seconds until the first work still waiting.
    std::optional<double> nextDue() const {
        for (auto& p : pending)
            if (!p->done) return p->at - now;
        return std::nullopt;
    }
    void advance(double seconds) {
        now += seconds;
        for (size_t i = 0; i < pending.size(); ++i)
            if (!pending[i]->done && pending[i]->at <= now + 1e-9) {
                pending[i]->done = true;
                pending[i]->fn();
            }
    }
};

}  // namespace orlen::test
