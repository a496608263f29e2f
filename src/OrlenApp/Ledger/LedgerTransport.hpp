#pragma once
// How the ledger store reaches the account's copy of its ledger. Each call
// completes exactly once, on the main loop: at once when the account cannot
// take part, else when its exchange ends. A pull merges the account's ledger
// through the store before it completes; a push merges too before it writes.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace orlen {

class MacLedger;

class LedgerTransport {
public:
    // The count (merged by a pull; the document's operations after a push),
    // or the sentence of the error that ended it.
    using Outcome = std::expected<std::int64_t, std::string>;
    using Completion = std::function<void(Outcome)>;

    virtual ~LedgerTransport() = default;
    virtual void pullLedger(MacLedger& store, const std::string& owner, Completion completion) = 0;
    virtual void pushLedger(MacLedger& store, const std::string& owner, Completion completion) = 0;
};

// Sign-in sync's marks of where each channel sign-in came from: sign-ins
// imported from an exported file go to the first account that signs in on
// this computer, so that they may travel to its copy.
class SignInMarks {
public:
    virtual ~SignInMarks() = default;
    // How many marks changed (0 once a first account is recorded).
    virtual int adoptFileMarks(const std::string& firstAccount) = 0;
};

}  // namespace orlen
