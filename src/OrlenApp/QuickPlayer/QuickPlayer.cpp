/*
 * Opens player windows, turns menu command names into actions for the active player, and closes
 * the open players at quit. The registry in the shared services holds the open controllers, and
 * this code asks it afresh through `players` rather than keeping a list. `terminateAll` sets
 * `ended_` for good, after which `open` answers nothing.
 */
#include "OrlenApp/QuickPlayer/QuickPlayer.hpp"

#include <algorithm>
#include <chrono>

#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

QuickPlayer::QuickPlayer(QuickPlayerController::Services services, Hooks hooks)
    : services_(std::move(services)), hooks_(std::move(hooks)) {}

// Builds a fresh list of shared pointers, so a caller can close players while walking it; registry
// entries of another type are skipped.
std::vector<std::shared_ptr<QuickPlayerController>> QuickPlayer::players() const {
    std::vector<std::shared_ptr<QuickPlayerController>> out;
    for (const auto& entry : services_.registry->controllers())
        if (auto c = std::dynamic_pointer_cast<QuickPlayerController>(entry)) out.push_back(std::move(c));
    return out;
}

std::shared_ptr<QuickPlayerController> QuickPlayer::open(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> kept;
    for (const auto& file : files)
        if (!file.empty()) kept.push_back(file);
    if (kept.empty() || ended_) return nullptr;
    if (hooks_.countUsage) hooks_.countUsage(usageEvent);
    std::optional<QuickFrame> cascadeFrom;
    auto open = players();
    // The list is read before the new controller is registered, so its last entry is the previous
    // player.
    if (!open.empty()) cascadeFrom = open.back()->frame();
    auto controller = QuickPlayerController::make(std::move(kept), cascadeFrom, services_);
    // Registered before `start`, which can already fail and show its window.
    services_.registry->opened(controller);
    controller->start();
    return controller;
}

std::optional<QuickKeyMap::Action> QuickPlayer::menuAction(const std::string& name, double shortSeek) {
    using A = QuickKeyMap::Action;
    using K = A::Kind;
    if (name == "playPause") return A::of(K::playPause);
    if (name == "rewind") return A::seek(-60);
    if (name == "forward") return A::seek(60);
    if (name == "backShort") return A::seek(-shortSeek);
    if (name == "forwardShort") return A::seek(shortSeek);
    if (name == "speedUp") return A::speed(0.25);
    if (name == "speedDown") return A::speed(-0.25);
    if (name == "speedReset") return A::of(K::speedReset);
    if (name == "fullscreen") return A::of(K::fullscreen);
    return std::nullopt;
}

bool QuickPlayer::menu(const std::string& name) {
    auto player = hooks_.activePlayer ? hooks_.activePlayer() : nullptr;
    if (!player || player->closing()) return false;
    double shortSeek = 10;
    // The first of the user's seek steps; 10 stands in when there are none.
    if (services_.shortcuts && !services_.shortcuts->seek().empty()) shortSeek = services_.shortcuts->seek().front();
    auto action = menuAction(name, shortSeek);
    if (!action) return false;
    player->perform(*action);
    return true;
}

int QuickPlayer::terminateAll() {
    // A launch's files handed over, or a library's "play", in the quit's
    // last turns would start an engine this quit never closes.
    ended_ = true;
    auto& registry = *services_.registry;
    // One deadline, read before the players shut down, bounds both the resume flush and the wait
    // for the engines.
    double deadline = registry.quitDeadline();
    for (auto& player : players()) player->shutDown();
    if (services_.resume) {
        services_.resume->saveIfUnsaved();
        // The deadline is on the registry's clock, so the remaining time is what carries over to
        // the steady clock: 0.4 s left gives now + 0.4 s, and a passed deadline gives now itself.
        auto left = std::chrono::duration<double>(std::max(0.0, deadline - registry.monotonic()));
        services_.resume->flush(std::chrono::steady_clock::now() +
                                std::chrono::duration_cast<std::chrono::steady_clock::duration>(left));
    }
    // Counted before the wait, for the line marked when all have closed.
    auto count = registry.teardowns().size();
    if (count == 0) return 0;
    int late = registry.waitForTeardowns(deadline);
    if (services_.timing) {
        if (late > 0)
            services_.timing->mark("quit: " + std::to_string(late) + " engine(s) still closing at the deadline");
        else
            services_.timing->mark("quit: " + std::to_string(count) + " engine(s) closed");
    }
    return late;
}

}  // namespace orlen
