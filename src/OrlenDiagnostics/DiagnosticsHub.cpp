/*
 * Ties the session marker, counters, outbox and transport into two report paths that share one
 * shape: build a validated bundle, write it to the outbox, let the transport send it by name. The
 * automatic path runs inside `start`, while the marker is being claimed. The user's path runs as a
 * job on the transport's queue. Outcomes flow back into the same shared counters that feed the
 * next report, so `start` must succeed before either counting or sending means anything.
 */
#include "OrlenDiagnostics/DiagnosticsHub.hpp"

#include "Core/Uuid.hpp"

namespace orlen {

namespace {

DiagTransport::Config transportConfig(const DiagnosticsHub::Config& config, const DiagnosticsHub::Paths& paths) {
    DiagTransport::Config out;
    out.endpoint = config.endpoint;
    out.sessionIdentifier = config.sessionIdentifier;
    out.backoff = config.backoff;
    out.resourceTimeout = config.resourceTimeout;
    out.journal = paths.uploads();
    out.running = config.running;
    out.sabotage = config.sabotage;
    return out;
}

}  // namespace

// The sabotage switch is tested first and so overrides both other rules. Index 0 is skipped as the
// program path: {"player", "--x"} gives false, {"player", "song"} gives true, and so does an empty
// list.
bool DiagnosticsHub::shouldActivate(bool testInstance, const std::vector<std::string>& arguments,
                                    const DiagSabotage& sabotage) {
    if (sabotage.isolationOff) return true;
    if (testInstance) return false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i].starts_with("--")) return false;
    return true;
}

std::unique_ptr<DiagnosticsHub> DiagnosticsHub::make(Config config, bool testInstance,
                                                     const std::vector<std::string>& arguments) {
    // Asked before the hub is built and while `config` is still whole; a declined process
    // constructs no member at all.
    if (!shouldActivate(testInstance, arguments, config.sabotage)) return nullptr;
    return std::make_unique<DiagnosticsHub>(std::move(config));
}

// The initialisers after the first read `config_`, because the parameter has been moved from by
// then. This relies on `config_` and `paths_` being declared ahead of the members built from them.
DiagnosticsHub::DiagnosticsHub(Config config)
    : config_(std::move(config)),
      paths_(config_.supportDir),
      marker_(paths_.dir, config_.sabotage),
      counters_(UsageCounters::make(paths_.usage(), false, config_.now, {config_.sabotage, {}})),
      outbox_(paths_.outbox(), config_.sabotage),
      codes_(paths_.codes(), config_.sabotage) {
    // The outcome counter holds the counters weakly: the transport never
    // keeps the hub's members alive.
    std::weak_ptr<UsageCounters> counters = counters_;
    transport_ = DiagTransport::make(
        transportConfig(config_, paths_), outbox_, codes_, config_.now, config_.autoReportOn,
        [counters](const std::string&, DiagReason reason, const SendOutcome& outcome) {
            if (auto alive = counters.lock()) countOutcome(*alive, reason, outcome);
        });
}

DiagnosticsHub::~DiagnosticsHub() = default;

void DiagnosticsHub::countOutcome(UsageCounters& counters, DiagReason reason, const SendOutcome& outcome) {
    // The silent kinds are listed instead of falling under a default, so a compiler's switch
    // warning can point out a newly added kind.
    switch (outcome.kind) {
        case SendOutcome::Kind::delivered:
            if (reason == DiagReason::userRequest) counters.record(UsageEvent::diagnosticsSent);
            break;
        case SendOutcome::Kind::refused:
        case SendOutcome::Kind::malformedReply:
        case SendOutcome::Kind::dropped: counters.fail(FailureName::diagnosticsDropped); break;
        case SendOutcome::Kind::blocked: counters.fail(FailureName::diagnosticsBlocked); break;
        case SendOutcome::Kind::savedForRetry:
        case SendOutcome::Kind::withheld:
        case SendOutcome::Kind::unavailable: break;
    }
}

// Runs as the marker's callback. False is returned for one case, a report that could not be
// written; true means the previous session is settled, whether spooled or refused.
bool DiagnosticsHub::spoolUnclean(const DiagMarker::Previous& previous) {
    const UsageCounters::State snapshot = counters_->snapshot();
    // Version and build come from the session that ended, since the application may have been
    // updated in between; system and hardware are those of the present run.
    const DiagIdentity identity{previous.session.appVersion, previous.session.appBuild, config_.identity.osVersion,
                                config_.identity.hardwareModel};
    const std::string name = "unclean-" + previous.session.id;
    // A marker changed outside the application may carry an id that makes no
    // report name: treated as a refused report, counted and not retried.
    auto refused = [&] {
        // `start` enables counting after `begin` has returned, so this failure is recorded by the
        // call that does not wait for that.
        counters_->failAndFlushAnyway(FailureName::diagnosticsBlocked);
        return true;
    };
    if (!DiagOutbox::validName(name)) return refused();
    auto bundle = DiagnosticsBundle::make(identity, DiagReason::uncleanExit, previous.length(),
                                          snapshot.failureCounts(), snapshot.usage(), config_.sabotage);
    if (!bundle) return refused();
    auto spooled = outbox_.enqueue(*bundle, name, config_.now(), true);
    if (spooled) return true;
    if (spooled.error().kind == DiagOutbox::EnqueueError::Kind::write) return false;
    return refused();
}

DiagMarker::Start DiagnosticsHub::start(bool stopBeforeNewSession, bool activateTransport) {
    const double now = config_.now();
    const bool consent = config_.autoReportOn();
    auto result = marker_.begin(
        now, config_.identity, consent, [this](const DiagMarker::Previous& previous) { return spoolUnclean(previous); },
        stopBeforeNewSession);
    // Any other result leaves `started_` false, with nothing counted and the transport idle.
    if (std::holds_alternative<DiagMarker::Started>(result)) {
        started_ = true;
        counters_->enable();
        counters_->record(UsageEvent::appLaunch);
        // Activation comes last, when a report spooled by `begin` is already in the outbox.
        if (activateTransport) transport_->activate({});
    }
    return result;
}

void DiagnosticsHub::sendNow(DiagTransport::Waiter completion) {
    if (!started_ || !marker_.current()) {
        if (completion) completion(SendOutcome::unavailable());
        return;
    }
    const double now = config_.now();
    const DiagMarker::Session session = *marker_.current();
    // The job captures copies and shared members but not `this`, so it can outlive the hub. The
    // transport is held weakly because its own queue holds the job; a strong pointer would let the
    // job keep its owner alive.
    std::weak_ptr<DiagTransport> transport = transport_;
    transport_->onQueue([counters = counters_, outbox = outbox_, identity = config_.identity,
                         sabotage = config_.sabotage, transport, now, session,
                         completion = std::move(completion)]() mutable {
        // Counts are read when the job runs, whereas `now` and the session were fixed at the time
        // of the request.
        const UsageCounters::State snapshot = counters->snapshot();
        const SessionLength length = SessionLength::bucket(now - session.startedAt);
        auto bundle = DiagnosticsBundle::make(identity, DiagReason::userRequest, length, snapshot.failureCounts(),
                                              snapshot.usage(), sabotage);
        const std::string name = "request-" + Uuid::random().text();
        bool spooled = false;
        if (bundle) spooled = outbox.enqueue(*bundle, name, now, false).has_value();
        auto alive = transport.lock();
        // An invalid bundle, a failed write and a vanished transport end alike. `send` is not
        // reached, so the failure is counted here and not through `countOutcome`.
        if (!spooled || !alive) {
            counters->fail(FailureName::diagnosticsBlocked);
            if (completion) completion(SendOutcome::blocked());
            return;
        }
        alive->send(name, std::move(completion));
    });
}

void DiagnosticsHub::automaticReportsTurnedOff() { transport_->automaticReportsTurnedOff(); }

void DiagnosticsHub::heartbeat() { marker_.heartbeat(config_.now()); }

void DiagnosticsHub::markClean() {
    // Flushing first means a crash between the two steps leaves a session marked unclean with its
    // counts saved, not a clean one with counts lost.
    if (counters_->enabled()) counters_->flush();
    marker_.markClean(config_.now());
}

}  // namespace orlen
