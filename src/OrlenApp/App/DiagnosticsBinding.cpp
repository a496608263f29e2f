/*
 * Forwards application events to the diagnostics counter, which is looked up anew on each call, so
 * events that arrive while there is none are dropped and not queued.
 */
#include "App/DiagnosticsBinding.hpp"

namespace orlen {

void DiagnosticsBinding::pageFailed() {
    if (auto* counting = diagnostics_.counting()) counting->fail(FailureName::channelPageFailed);
}

void DiagnosticsBinding::start(const std::string& event) {
    auto* counting = diagnostics_.counting();
    // The name is resolved separately from the counter, and both must be there for a span to
    // begin.
    auto known = UsageEvent::fromRaw(event);
    if (counting && known) counting->start(*known);
}

void DiagnosticsBinding::stop(const std::string& event) {
    auto* counting = diagnostics_.counting();
    auto known = UsageEvent::fromRaw(event);
    if (counting && known) counting->stop(*known);
}

void DiagnosticsBinding::countCommand() {
    if (auto* counting = diagnostics_.counting()) counting->record(UsageEvent::remoteCommand);
}

}  // namespace orlen
