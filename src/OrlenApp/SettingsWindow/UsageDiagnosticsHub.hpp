#pragma once
// What the Usage and diagnostics pane uses of the running diagnostics hub:
// whether its session began, the counts and their reset, the support codes,
// a report sent on request and the news that automatic reports were turned
// off. The engine's hub is seen through EngineUsageDiagnosticsHub. Called on
// the main thread; a send's completion may come on any thread.
#include <functional>

#include "OrlenDiagnostics/CodeStore.hpp"
#include "OrlenDiagnostics/SendOutcome.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"

namespace orlen {

class DiagnosticsHub;

class UsageDiagnosticsHub {
public:
    using Completion = std::function<void(const SendOutcome&)>;

    virtual ~UsageDiagnosticsHub() = default;
    // True once the hub's session began.
    virtual bool started() const = 0;
    // A copy of the counts as they are now.
    virtual UsageCounters::State counts() const = 0;
    // Clears every count and starts a new counting period.
    virtual void resetCounts() = 0;
    // The stored support codes.
    virtual CodeStore::State codes() const = 0;
    // Builds, checks and sends a report the user asked for; `completion`
    // hears its one outcome.
    virtual void sendNow(Completion completion) = 0;
    // Drops the automatic reports waiting to be sent.
    virtual void automaticReportsTurnedOff() = 0;
};

// The diagnostics engine's hub, as the pane sees it. The hub outlives it.
class EngineUsageDiagnosticsHub final : public UsageDiagnosticsHub {
public:
    explicit EngineUsageDiagnosticsHub(DiagnosticsHub& hub) : hub_(hub) {}

    bool started() const override;
    UsageCounters::State counts() const override;
    void resetCounts() override;
    CodeStore::State codes() const override;
    void sendNow(Completion completion) override;
    void automaticReportsTurnedOff() override;

private:
    DiagnosticsHub& hub_;
};

}  // namespace orlen
