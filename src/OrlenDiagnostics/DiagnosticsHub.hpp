#pragma once
// The one object through which the application uses the diagnostics engine:
// for the life of the process it owns the session marker, the usage
// counters, the outbox, the support-code store and the transport, all on the
// folder "diagnostics" of the support folder. It decides whether diagnostics
// may run in this process at all, starts the members in a fixed order,
// builds the automatic report about a previous unclean session and the
// report the user asks for, and turns the transport's final outcomes into
// counts.
//
// `make`, `start`, `heartbeat`, `markClean`, `sendNow` and
// `automaticReportsTurnedOff` are called from the main thread; the work of
// `sendNow` after its first check, the outcome counting and the completions
// run on the transport's queue.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrlenDiagnostics/CodeStore.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagIdentity.hpp"
#include "OrlenDiagnostics/DiagMarker.hpp"
#include "OrlenDiagnostics/DiagOutbox.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/DiagTransport.hpp"
#include "OrlenDiagnostics/SendOutcome.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class DiagnosticsHub {
public:
    static constexpr const char* appSessionIdentifier = "com.marivone.orlen.diagnostics";

    struct Config {
        std::filesystem::path supportDir;
        DiagIdentity identity;
        DiagEndpoint endpoint;
        std::string sessionIdentifier;
        std::vector<double> backoff;
        // The user's present consent to automatic reports, asked anew each time.
        std::function<bool()> autoReportOn;
        std::function<double()> now;  // seconds since 1970
        double resourceTimeout = 86'400;
        // The production address, the uploader and its private copies.
        DiagTransport::Running running;
        // The engine's fault switches: all off in the application.
        DiagSabotage sabotage;
    };

    struct Paths {
        std::filesystem::path dir;
        explicit Paths(const std::filesystem::path& support) : dir(support / "diagnostics") {}
        std::filesystem::path usage() const { return dir / UsageCounters::fileName; }
        std::filesystem::path codes() const { return dir / CodeStore::fileName; }
        std::filesystem::path outbox() const { return dir / DiagOutbox::folderName; }
        std::filesystem::path uploads() const { return dir / UploadJournal::folderName; }
    };

    // False for a test instance (a verification or probe run, which the
    // root tells) and for a run with an argument beginning "--" after the
    // program path.
    static bool shouldActivate(bool testInstance, const std::vector<std::string>& arguments,
                               const DiagSabotage& sabotage);
    // A new hub, not started; none when `shouldActivate` answers false.
    static std::unique_ptr<DiagnosticsHub> make(Config config, bool testInstance,
                                                const std::vector<std::string>& arguments);

    // Builds the members; reads only the usage file.
    explicit DiagnosticsHub(Config config);
    ~DiagnosticsHub();
    DiagnosticsHub(const DiagnosticsHub&) = delete;
    DiagnosticsHub& operator=(const DiagnosticsHub&) = delete;

    // Claims the folder, spools the automatic report when one is due,
    // switches counting on, counts "app-launch" and activates the transport.
    DiagMarker::Start start(bool stopBeforeNewSession, bool activateTransport);
    // Builds, spools and sends a report on the user's request; the completion
    // hears one outcome (`unavailable` at once, on this thread, before start).
    void sendNow(DiagTransport::Waiter completion);
    void automaticReportsTurnedOff();
    void heartbeat();
    // Writes the counts, then marks the session clean.
    void markClean();

    const Config& config() const { return config_; }
    const Paths& paths() const { return paths_; }
    const DiagMarker& marker() const { return marker_; }
    UsageCounters& counters() { return *counters_; }
    const std::shared_ptr<UsageCounters>& sharedCounters() const { return counters_; }
    const DiagOutbox& outbox() const { return outbox_; }
    const CodeStore& codes() const { return codes_; }
    DiagTransport& transport() { return *transport_; }
    bool started() const { return started_; }

    // How an outcome counts (none for a delivered automatic report,
    // `withheld`, `unavailable` and `savedForRetry`).
    static void countOutcome(UsageCounters& counters, DiagReason reason, const SendOutcome& outcome);

private:
    bool spoolUnclean(const DiagMarker::Previous& previous);

    const Config config_;
    const Paths paths_;
    DiagMarker marker_;
    std::shared_ptr<UsageCounters> counters_;
    const DiagOutbox outbox_;
    const CodeStore codes_;
    std::shared_ptr<DiagTransport> transport_;
    bool started_ = false;
};

}  // namespace orlen
