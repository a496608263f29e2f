#pragma once
// This computer's channel sign-ins carried to the signed-in account and
// back, through the account's app-sync document "orlen-player", whose
// envelope holds the sealed sign-ins beside the watch ledger. A send
// collects every store's jar, keeps the live ones, and runs the send cycle
// (SignInSync): read the account's copy (merging its ledger first), merge the
// jars, seal them within the size budget and write the envelope with the
// current ledger under the version read; a conflict is tried twice more. A
// copy reads the document, asks for the sign-in code when the copy is locked
// with one, and hands the sealed bytes, in memory, to the import.
//
// Every operation starts on the main loop and completes there exactly once
// (none once the object is gone). Exchanges and seals run on the object's
// worker; the binding is compared before and after every read, and a write
// goes only while the ledger's owner is still the binding's account.
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelKeys/SignInSync.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "Platform/SerialQueue.hpp"
#include "SignInData/SignInSealing.hpp"

namespace orlen {

class AccountSession;
class ChannelSignIns;
class Clock;
class HttpClient;
class MacLedger;
class SignInProvenance;
class Timeline;

class CloudSignIns {
public:
    // What a send may do with an account copy locked with a code this
    // computer does not hold: an automatic send refuses it (unreadable); the
    // menu's first send reports it (SyncError::lockedByAnotherCode) so the
    // user can be asked; the send the user confirmed replaces it.
    enum class LockedCopy { refuse, report, replace };

    struct Options {
        AccountSession& account;
        HttpClient& http;
        MacLedger& ledger;
        ChannelSignIns& signIns;
        SignInProvenance& provenance;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<Timeline> time;
        std::string host;  // this computer's name, recorded in the bundle
        // Seconds to wait after conflict number `attempt` (1 or 2).
        std::function<double(int attempt)> pause;
    };

    using Jars = std::vector<SignInBundle::Jar>;
    using Read = SignInSync::Read<SignInBundle::Jar>;
    using PushResult = std::expected<SignInSealing::ExportResult, std::exception_ptr>;
    using PullResult = std::expected<int, std::exception_ptr>;
    // Asks for the sign-in code on the main loop; none when the user cancelled.
    using Passphrase = std::function<void(std::function<void(std::optional<std::string>)>)>;

    static constexpr const char* jarSilent = "a channel's jar on this computer did not answer";
    static constexpr const char* notBase64 = "the stored sign-ins are not base64";
    static constexpr const char* accountHeldShut = "the account-held sign-ins do not open";
    static constexpr const char* unknownFormat = "the stored sign-ins are in an unknown format";

    explicit CloudSignIns(Options options);
    ~CloudSignIns();
    CloudSignIns(const CloudSignIns&) = delete;
    CloudSignIns& operator=(const CloudSignIns&) = delete;

    // The signed-in account's binding with its bearer (SignInBinding::current).
    std::optional<SignInBinding::Current> currentBinding() const;

    void push(SignInSealing::Sealing sealing, LockedCopy locked, std::function<void(PushResult)> completion);
    void pull(Passphrase passphrase, std::function<void(PullResult)> completion);

    // The bytes a sealed bundle may take beside a ledger of `ledgerBytes`:
    // trunc((1,960,000 ÷ 1.334 − L) ÷ 1.334), never below 0.
    static std::size_t budget(std::int64_t ledgerBytes);
    // The account's jars for a send, read from the decoded document. Opening
    // a code-locked copy derives a key: call it off the main loop.
    static Read heldJars(const std::optional<LedgerEnvelope::Decoded>& decoded, std::int64_t version,
                         const SignInSealing::Sealing& sealing, bool replacesLocked);

private:
    struct Send;
    void readStep(std::shared_ptr<Send> send, std::function<void(Read)> next);
    void writeStep(std::shared_ptr<Send> send, const Jars& jars, std::int64_t version,
                   std::function<void(SignInSync::Write)> next);
    bool stillBound(const SignInBinding& binding) const;

    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue worker_{"cloud sign-ins"};
};

}  // namespace orlen
