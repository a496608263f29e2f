/*
 * Passes each call straight on to the diagnostics engine's hub, reaching the counts through its
 * counters and the codes through its code store. No state is cached here, so each answer is
 * current.
 */
#include "SettingsWindow/UsageDiagnosticsHub.hpp"

#include "OrlenDiagnostics/DiagnosticsHub.hpp"

namespace orlen {

bool EngineUsageDiagnosticsHub::started() const { return hub_.started(); }

UsageCounters::State EngineUsageDiagnosticsHub::counts() const { return hub_.counters().snapshot(); }

void EngineUsageDiagnosticsHub::resetCounts() { hub_.counters().reset(); }

CodeStore::State EngineUsageDiagnosticsHub::codes() const { return hub_.codes().load(); }

void EngineUsageDiagnosticsHub::sendNow(Completion completion) { hub_.sendNow(std::move(completion)); }

void EngineUsageDiagnosticsHub::automaticReportsTurnedOff() { hub_.automaticReportsTurnedOff(); }

}  // namespace orlen
