/*
 * Wires a `DiagTransport` to an outbox and a code store in one folder and gathers what it reports.
 * A test usually spools a report, calls `start` with its listener's port, calls `send`, and then
 * waits on `told` or `waiters`. The callbacks given to the transport point back into the fixture,
 * so `TearDown` ends the transport while the members they use still exist. The reply helpers build
 * raw HTTP answers for a listener to send.
 */
#pragma once
// A transport on a fresh diagnostics folder posting to a loopback listener,
// with the real uploader program, quick back-offs and a short resource
// time-out; every outcome it tells (waiters and the outcome function) is
// kept in order and can be waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "DiagExamples.hpp"
#include "OrlenDiagnostics/DiagTransport.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

namespace fs = std::filesystem;

// Outcomes as they were told, with the report's name.
class ToldOutcomes {
public:
    void add(const std::string& name, const SendOutcome& outcome) {
        std::lock_guard lock(mutex_);
        list_.emplace_back(name, outcome);
        changed_.notify_all();
    }
    // A time-out is not reported: the list comes back as it stands, perhaps shorter than `n`, so
    // the caller has to check its size. It can also be longer.
    std::vector<std::pair<std::string, SendOutcome>> waitFor(std::size_t n, double seconds = 30) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return list_.size() >= n; });
        return list_;
    }
    std::vector<std::pair<std::string, SendOutcome>> all() {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<std::string, SendOutcome>> list_;
};

inline std::string createdReply(const std::string& body) {
    return "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Each header line in `extra` must end in "\r\n", because the blank line that closes the head
// follows it directly.
inline std::string statusReply(int status, const std::string& extra = {}) {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: 0\r\nConnection: close\r\n" + extra +
           "\r\n";
}

inline DiagnosticsBundle bundleFor(DiagReason reason) {
    return DiagnosticsBundle::make(exampleIdentity(), reason, SessionLength::bucket(25 * 60),
                                   {{FailureName::playbackError, 2}}, exampleUsage(), DiagSabotage{})
        .value();
}

// Members are built in the order declared: `diag` needs `root`, and the two stores need `diag`.
struct TransportFixture : ::testing::Test {
    const fs::path root = freshFolder("diag-transport");
    const fs::path diag = root / "diagnostics";
    DiagOutbox outbox{diag / DiagOutbox::folderName, {}};
    CodeStore codes{diag / CodeStore::fileName, {}};
    // Atomic because the transport may ask from another thread while the test changes it; the
    // callback loads it afresh on each call.
    std::atomic<bool> consent{true};
    ToldOutcomes told;     // the outcome function
    ToldOutcomes waiters;  // the waiters
    std::shared_ptr<DiagTransport> transport;

    // Returned by value, so a test can alter a field before passing it to `make`. The runtime
    // folder is created here as a side effect.
    DiagTransport::Config config(int port) const {
        DiagTransport::Config c;
        c.endpoint = DiagEndpoint::loopback(static_cast<std::uint16_t>(port), "/diagnostics");
        c.sessionIdentifier = "com.marivone.orlen.diagnostics";
        c.backoff = {0.2, 0.5};
        c.resourceTimeout = 20;
        c.running.productionURL = "https://feedback.example/diagnostics";
        c.journal = diag / "uploads";
        c.running.uploader = DIAG_UPLOADER;
        c.running.runtimeDir = root / "run";
        c.running.cacheDir = root / "cache";
        c.running.connectRetryCap = 0.5;
        fs::create_directories(c.running.runtimeDir);
        return c;
    }
    // The clock stands still at the same time `spool` stamps on its reports, so by this clock they
    // have no age.
    std::shared_ptr<DiagTransport> make(DiagTransport::Config c) {
        return DiagTransport::make(
            std::move(c), outbox, codes, [] { return 1'700'000'000.0; }, [this] { return consent.load(); },
            [this](const std::string& name, DiagReason, const SendOutcome& outcome) { told.add(name, outcome); });
    }
    void start(int port) {
        transport = make(config(port));
        transport->activate({});
    }
    // Spools a report; with a transport, on its queue (the outbox holds no
    // lock: its calls must come in sequence).
    void spool(const std::string& name, DiagReason reason) {
        // Capturing by reference holds because both paths below finish the call before `spool`
        // returns.
        auto enqueue = [&] { return outbox.enqueue(bundleFor(reason), name, 1'700'000'000.0, false).has_value(); };
        if (!transport) {
            ASSERT_TRUE(enqueue()) << name;
            return;
        }
        // Waiting on the future blocks until the queue has run the call, so `spool` must not
        // itself be called on that queue. A failed assertion leaves only this function, not the
        // test that called it.
        std::promise<bool> spooled;
        transport->onQueue([&] { spooled.set_value(enqueue()); });
        ASSERT_TRUE(spooled.get_future().get()) << name;
    }
    void send(const std::string& name) {
        // Needs a transport, so `start` or `make` comes first. The name is copied into the
        // callback, as the outcome can arrive after this call returned.
        transport->send(name, [this, name](const SendOutcome& outcome) { waiters.add(name, outcome); });
    }
    void TearDown() override {
        if (transport) transport->invalidate(true);
        transport.reset();
    }
};

}  // namespace orlen::test
