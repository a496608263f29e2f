/*
 * Holds one shared log hook behind a mutex and passes it escaped lines.
 */
#include "MediaControl/ControlLog.hpp"

#include <memory>
#include <mutex>

#include "Platform/Log.hpp"

namespace orlen {
namespace {

std::mutex sinkLock;
std::shared_ptr<const ControlLog::Sink> currentSink;

// Copies the pointer under the lock, so note() calls the hook unlocked and a concurrent setSink
// cannot destroy it mid-call.
std::shared_ptr<const ControlLog::Sink> sinkNow() {
    std::lock_guard lock(sinkLock);
    return currentSink;
}

}  // namespace

void ControlLog::setSink(Sink sink) {
    std::shared_ptr<const Sink> next;
    if (sink) next = std::make_shared<const Sink>(std::move(sink));
    std::lock_guard lock(sinkLock);
    currentSink = std::move(next);
}

bool ControlLog::hasSink() { return sinkNow() != nullptr; }

void ControlLog::note(std::string_view line) {
    auto sink = sinkNow();
    if (!sink) return;
    (*sink)(Log::escape(line));
}

}  // namespace orlen
