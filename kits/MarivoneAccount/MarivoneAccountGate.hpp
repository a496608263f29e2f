#pragma once
// The gate that keeps the account kit away from the account's keyring items
// in every run of the program but the running application: tool runs,
// self-tests, off-screen renders and sealed test instances read the account
// as signed out and never touch its items. It starts shut; only the
// application's launch path opens it, once, and nothing shuts it again.
//
// Every gated operation asks allow() first; a shut gate counts the refusal
// and, the first time only, writes one log line naming the operation. The
// process entry owns the one gate of a run and hands it to the kit. Any
// thread; the lock is held only while the fields are read or written.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace marivone {

class MarivonePro;

class MarivoneAccountGate {
public:
    // The error text a sign-in flow reports when the gate refuses it.
    static constexpr const char* closedMessage = "Sign-in is only available in the running app.";

    MarivoneAccountGate() = default;
    MarivoneAccountGate(const MarivoneAccountGate&) = delete;
    MarivoneAccountGate& operator=(const MarivoneAccountGate&) = delete;

    // Opens the gate, then, the first time only, queues the kit's launch
    // keyring check (MarivonePro::launchCheck()) on the main loop.
    void openForTheRunningApp(std::function<void()> launchCheck);

    bool isOpen() const;
    // Gated operations refused while the gate was shut.
    std::int64_t refusals() const;
    // Account keyring calls actually made.
    std::int64_t keychainCalls() const;

    // Whether the operation named `label` may go ahead; a refusal is counted
    // and the first one logged.
    bool allow(const std::string& label);
    // Counts one account keyring call, just before it is made.
    void noteKeychainCall();

    // Checks that the gate of `kit` is shut and that nothing read through the
    // kit reaches the keyring; `report` gets each check's line and whether it
    // passed. Answers the number of failed checks (0: passed).
    using Report = std::function<void(const std::string& label, bool passed)>;

private:
    mutable std::mutex lock_;
    bool open_ = false;
    bool warned_ = false;
    bool launchQueued_ = false;
    std::int64_t refusals_ = 0;
    std::int64_t keychainCalls_ = 0;
};

}  // namespace marivone
