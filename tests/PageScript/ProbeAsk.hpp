#pragma once
// Asking a page's frames for their probes, as the application does: ask, let
// the answers climb up, read the best one; again until it shows what a test
// waits for (the frames load and run the script in their own time).
#include <functional>
#include <string>

#include "Platform/MainQueue.hpp"
#include "webharness/WebHarness.hpp"

namespace pagetest {

// The best answer once `wanted` holds for it; the last one read on time-out
// (`found` tells which).
inline nlohmann::json askUntil(orlen::webharness::WebHarness& page,
                               const std::function<bool(const nlohmann::json& best)>& wanted, bool& found,
                               double timeoutSeconds = 20) {
    nlohmann::json best;
    found = orlen::MainQueue::runUntil(
        [&] {
            page.eval("window.__orlenProbeAsk()");
            page.pump(0.2);
            best = nlohmann::json::parse(page.eval("window.__orlenProbeBest()").get<std::string>());
            return wanted(best);
        },
        timeoutSeconds);
    return best;
}

// A video with data to show: ready state above 1.
inline bool loaded(const nlohmann::json& best) { return best.value("ready", 0) > 1; }

}  // namespace pagetest
