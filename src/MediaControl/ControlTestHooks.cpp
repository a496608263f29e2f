/*
 * Holds one process-wide flag, initially false; relaxed ordering is enough because the flag
 * publishes no other data.
 */
#include "MediaControl/ControlTestHooks.hpp"

#include <atomic>

namespace orlen {
namespace {
std::atomic<bool> skipSignature{false};
}  // namespace

bool ControlTestHooks::skipSignatureCheck() { return skipSignature.load(std::memory_order_relaxed); }

void ControlTestHooks::setSkipSignatureCheck(bool on) { skipSignature.store(on, std::memory_order_relaxed); }

}  // namespace orlen
