#pragma once
// The report transport: uploads the outbox's reports one at a time and turns
// every answer into one SendOutcome.
//
// Uploads outlive the process: each runs in the uploader program
// (orlen-diag-upload), started detached from a private copy, and recorded in
// the upload journal (UploadJournal). A later transport on the same journal
// adopts the uploads it finds there: a running one is held (never sent again
// while it runs) and its completion is handled when it comes; a finished one
// is handled at once. Completions arrive through a monitor of the journal
// folder and are handled on the transport's queue.
//
// The serial queue "orlen.diagnostics.transport" owns every field below the
// constants; all public operations but `invalidate` post onto it. The outcome
// function and the waiters are called on it, and so are the clock and the
// consent function, which must not wait for the queue themselves. The
// transport writes no log and raises nothing: every report ends in one
// outcome, told to the waiters of its name and (except `savedForRetry`) to
// the outcome function.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DiagUploader/UploadJournal.hpp"
#include "OrlenDiagnostics/CodeStore.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagOutbox.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"
#include "OrlenDiagnostics/SendOutcome.hpp"
#include "Platform/FolderMonitor.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

class DiagTransport : public std::enable_shared_from_this<DiagTransport> {
public:
    static constexpr const char* queueName = "orlen.diagnostics.transport";

    // Where uploads may go, and how they run on this system.
    struct Running {
        // The one https address besides this machine's that may be posted to.
        std::string productionURL;
        // The installed uploader program; it is copied before it runs.
        std::filesystem::path uploader;
        // Where the private copies go ($XDG_RUNTIME_DIR), and where when that
        // is missing or mounted noexec (the cache folder).
        std::filesystem::path runtimeDir;
        std::filesystem::path cacheDir;
        // The longest wait between two connection attempts of one upload.
        double connectRetryCap = 60;
        // Seconds after activation when held uploads that no longer run are let go.
        double sweepDelay = 10;
    };

    struct Config {
        DiagEndpoint endpoint;
        // Names the journal's session: uploads are adopted only by a
        // transport of the same identifier.
        std::string sessionIdentifier;
        std::vector<double> backoff{5, 30};
        // The longest one upload may take in all, waiting for a connection included.
        double resourceTimeout = 86'400;
        // The journal folder ("uploads" in the diagnostics folder).
        std::filesystem::path journal;
        Running running;
        DiagSabotage sabotage;
    };

    using Now = std::function<double()>;
    using Consent = std::function<bool()>;
    using OnOutcome = std::function<void(const std::string& name, DiagReason reason, const SendOutcome& outcome)>;
    using Waiter = std::function<void(const SendOutcome&)>;

    struct Passkey {
    private:
        Passkey() = default;
        friend class DiagTransport;
    };
    static std::shared_ptr<DiagTransport> make(Config config, DiagOutbox outbox, CodeStore codes, Now now,
                                               Consent automaticReportsAllowed, OnOutcome onOutcome);
    DiagTransport(Passkey, Config config, DiagOutbox outbox, CodeStore codes, Now now, Consent consent,
                  OnOutcome onOutcome);
    ~DiagTransport();
    DiagTransport(const DiagTransport&) = delete;
    DiagTransport& operator=(const DiagTransport&) = delete;

    const Config& config() const { return config_; }
    // The journal this transport's session uses (set by activation).
    std::filesystem::path journalFolder() const;

    void activate(std::function<void()> completion);
    // Appends the waiter to the name's, then drains. The report must be spooled.
    void send(const std::string& name, Waiter waiter);
    void drain();
    // Runs `work` on the queue, in order with the transport's own work.
    void onQueue(std::function<void()> work);
    // Cancels running uploads of automatic reports and drains.
    void automaticReportsTurnedOff();
    // Waits for the queue (never call it from there): cancels the running
    // uploads when asked, and stops for good.
    void invalidate(bool cancelling);

    // Whether `name` is a report name (the outbox's rule).
    static bool isReportName(const std::string& name);

private:
    void activateLocked(const std::function<void()>& completion);
    void drainLocked();
    void saveReceivedCodesLocked();
    void withholdAutomaticLocked();
    void sweepLocked(const std::set<std::string>& live);
    void sweepFromJournalLocked();
    void armSweepLocked();
    bool diedLongAgo(const std::string& id) const;
    void retryLaterLocked(const std::string& name, DiagReason reason, std::int64_t attempts);
    void completeLocked(const std::string& id);
    bool startUploadLocked(const DiagOutbox::Item& item, const DiagnosticsBundle& bundle);
    bool launchUploader(const std::string& id);
    DiagReason spooledReason(const std::string& name) const;
    void removeAndTell(const std::string& name, DiagReason reason, const SendOutcome& outcome);
    void tell(const std::string& name, DiagReason reason, const SendOutcome& outcome);
    void journalChanged(const std::string& fileName);
    void drainAfter(double seconds);

    const Config config_;
    const DiagOutbox outbox_;
    const CodeStore codes_;
    const Now now_;
    const Consent automaticReportsAllowed_;
    const OnOutcome onOutcome_;

    // Owned by the queue.
    std::optional<UploadJournal> journal_;
    std::unique_ptr<FolderMonitor> monitor_;
    bool session_ = false;
    // The one upload running: its report, its task in the journal, and
    // whether this transport started it (or adopted it).
    struct InFlight {
        std::string name;
        std::string id;
        bool ours = false;
    };
    std::optional<InFlight> inFlight_;
    bool sweepArmed_ = false;
    std::set<std::string> daemonHeld_;
    std::map<std::string, std::string> received_;
    std::map<std::string, double> notBefore_;  // steady seconds
    std::map<std::string, std::vector<Waiter>> waiters_;
    bool activated_ = false;

    // Last, so that it stops first: no job runs on a half-destroyed transport.
    SerialQueue q_;
};

}  // namespace orlen
