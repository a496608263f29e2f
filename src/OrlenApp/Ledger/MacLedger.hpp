#pragma once
// The one owner of the watch ledger on this computer (main thread only).
//
// It decides which ledger file is open (the signed-in account's, or the one
// of no account), keeps this computer's device id, turns the application's
// changes into ledger operations with strictly increasing times, and stores
// the whole ledger after each change with an atomic write that it reads back.
// While its storage cannot be trusted it is blocked: it records and syncs
// nothing and says why in `lastLine`. In fixtures mode it reads only its meta
// file and writes nothing.
//
// Account sync: one pull or push at a time through the transport, a push 30 s
// after the last change of a burst, pulls at start, on activation (at most
// one a minute) and on account changes. The older Up Next files are imported
// once.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaLedger/EpisodeKey.hpp"
#include "MediaLedger/FilmSeed.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerSyncGate.hpp"
#include "OrlenApp/Ledger/LedgerTransport.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class AccountSession;
class Timeline;

class MacLedger {
public:
    // Posted with {"merged": n} after a merge that added operations, and with
    // 0 after the open ledger changed owner.
    static constexpr const char* ledgerChanged = "orlen.ledgerChanged";
    static constexpr const char* metaFileName = "ledger-meta.json";
    static constexpr double pushDelay = 30;
    static constexpr double foregroundPullSpacing = 60;
    // How `lastLine` begins after a change that could not be made into an
    // operation at all: trying it again cannot help. Other refusals (fixture
    // data showing, sync blocked, a failed save) may pass.
    static constexpr const char* couldNotRecord = "could not record: ";

    struct Meta {
        std::string deviceId;
        bool migrated = false;
        bool dirty = false;
        std::optional<std::vector<std::string>> pendingOwners;
        bool operator==(const Meta&) const = default;
    };

    struct MigrationResult {
        enum class Kind { migrated, deferred, blocked, skipped, noLegacyFile, unreadable };
        Kind kind = Kind::skipped;
        std::int64_t count = 0;  // migrated
        std::string reason;      // deferred, blocked, unreadable
        // Whether the Up Next store may read the ledger after this.
        bool ready() const { return kind != Kind::deferred && kind != Kind::blocked; }
    };

    struct Options {
        std::filesystem::path support;
        AccountSession& account;
        NotificationCenter& center;
        std::shared_ptr<Timeline> time;
        LedgerTransport& transport;
        SignInMarks& signInMarks;
        // The fixtures mode of verification runs (ORLEN_VERIFY_UPNEXT=1).
        bool fixtures = false;
        // The application's did-become-active notification.
        std::string activeNotification = "NSApplicationDidBecomeActiveNotification";
    };

    explicit MacLedger(Options options);
    ~MacLedger();
    MacLedger(const MacLedger&) = delete;
    MacLedger& operator=(const MacLedger&) = delete;

    const Ledger& ledger() const { return ledger_; }
    const std::optional<std::string>& owner() const { return owner_; }
    const std::string& deviceId() const { return deviceId_; }
    const std::string& lastLine() const { return lastLine_; }
    const std::optional<std::string>& blocked() const { return blocked_; }
    const Meta& meta() const { return meta_; }
    std::int64_t generation() const { return generation_; }
    std::int64_t maxAtSeen() const { return maxAtSeen_; }
    bool fixtures() const { return options_.fixtures; }
    bool pushArmed() const { return pushTimer_.active(); }
    const LedgerSyncGate& gate() const { return gate_; }

    // The recorders: true when the change was recorded and saved; otherwise
    // `lastLine` says why.
    bool noteWatch(const std::string& channel, const std::string& title, const std::string& day,
                   std::int64_t seconds);
    bool seen(std::int64_t show, std::optional<std::int64_t> season, std::optional<std::int64_t> episode,
              std::optional<std::string> url);
    bool follow(std::int64_t show, const FollowedShowSeed& seed);
    bool unfollow(std::int64_t show);
    bool queueFilm(std::int64_t id, const FilmSeed& seed);
    bool removeFilm(std::int64_t id);
    bool setFilmWatched(std::int64_t id, bool watched);
    bool setEpisodeSeen(std::int64_t show, const EpisodeKey& episode, bool seen);
    bool setEpisodesSeen(std::int64_t show, const std::vector<EpisodeKey>& episodes, bool seen);
    bool markSeenThrough(std::int64_t show, const EpisodeKey& through, const std::vector<EpisodeKey>& episodes);

    // Re-derives the owner from the account and switches the open ledger
    // when it changed; true when it switched.
    bool ensureOwner();
    // Arms (or re-arms) the push 30 s from now.
    void schedulePush();

    // Account sync, started once per process (not in fixtures mode).
    void startSyncing();
    void pull(const std::string& reason);
    void flush(std::function<void(bool)> completion = {});
    // Merges a document that came from the account (for `owner`) into the
    // open ledger, saves and announces it; the number of operations added.
    // Throws SyncError (account changed), LedgerStoreError (blocked, save
    // failed) or LedgerError (the document does not merge).
    std::int64_t mergeFromAccount(const LedgerDocument& document, const std::string& owner);
    // The size of an account envelope carrying the current ledger alone.
    std::int64_t ledgerBytes();
    // The same for `document` (0 when it does not encode); any thread.
    static std::int64_t envelopeBytes(const LedgerDocument& document);

    // Imports the older Up Next files once (see MigrationResult).
    MigrationResult migrateIfNeeded(const std::filesystem::path& showsFile,
                                    const std::filesystem::path& watchDaysFile);

    // Held by completions of work this store started: expired once it is gone.
    std::weak_ptr<const bool> life() const { return alive_; }

private:
    using Maker = std::function<void(Ledger&, std::int64_t at)>;
    bool mint(const Maker& maker);
    std::optional<std::string> deriveOwner() const;
    void openLog();
    void load();
    bool save();
    void setPending(const std::optional<std::string>& owner, bool pending);
    void assignMeta(Meta meta);
    void writeMeta();
    bool openLedgerPending() const;
    void block(std::string reason);
    void transactionEnded();
    std::int64_t now() const;
    std::filesystem::path fileOf(const std::optional<std::string>& owner) const;
    void raiseMaxAt(const LedgerDocument& document);

    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Ledger ledger_;
    std::optional<std::string> owner_;
    std::string deviceId_;
    std::string lastLine_ = "not synced yet";
    std::optional<double> lastPullAt_;
    std::optional<std::string> blocked_;
    bool blockedByMeta_ = false;
    MainQueue::Timer pushTimer_;
    std::int64_t maxAtSeen_ = 0;
    std::int64_t generation_ = 0;
    LedgerSyncGate gate_;
    bool syncingStarted_ = false;
    Meta meta_;
    std::vector<NotificationCenter::Token> observers_;
};

}  // namespace orlen
