#pragma once
// One device's copy of the watch ledger: a set of device-stamped operations that
// copies exchange by set union, with the register winners they decide, the state
// those winners add up to, and compaction of operations that decide nothing.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "MediaLedger/LedgerDocument.hpp"
#include "MediaLedger/LedgerOp.hpp"
#include "MediaLedger/LedgerState.hpp"
#include "MediaLedger/QueueState.hpp"
#include "MediaLedger/SegmentedVector.hpp"
#include "MediaLedger/SlotTable.hpp"

namespace orlen {

// Hashing for maps keyed by text that are searched with string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// The winning operation of every register.
struct Winners {
    std::map<std::int64_t, LedgerOp> followed;
    std::map<std::int64_t, LedgerOp> followSeed;
    std::map<std::int64_t, LedgerOp> seenAny;
    std::map<std::int64_t, LedgerOp> seenEpisode;
    std::map<std::int64_t, LedgerOp> seenURL;
    std::optional<LedgerOp> reorder;
    std::map<std::string, LedgerOp> prefs;
    // device id -> watch key -> day -> op
    std::map<std::string, std::map<std::string, std::map<std::string, LedgerOp>>> watch;
};

// The rules that decide register winners. The defaults are the ledger's own
// and the only ones the application uses; tests build a faulty set on purpose
// to see that the engine's checks catch it.
struct LedgerRules {
    enum class RegisterOrder : std::uint8_t {
        // Every register but watch goes to the op that comes last in ledger order.
        ledger,
        // Faulty: times ignored, the op of the device that sorts last wins (of
        // one device, the larger counter). Watch registers keep ledger order.
        deviceThenCounter,
    };
    RegisterOrder registerOrder = RegisterOrder::ledger;
    // How the progress of `queue()` decides whether an episode is seen.
    EpisodeTickRule episodeTicks = EpisodeTickRule::perEpisode;
};

struct WinnerSlots;

class Ledger {
public:
    using Counters = std::map<std::string, std::int64_t, std::less<>>;
    using DeviceTotals = std::map<std::string, std::map<std::string, std::map<std::string, std::int64_t>>>;

    explicit Ledger(std::string deviceID);
    // Throws LedgerError when an operation fails its check.
    Ledger(std::string deviceID, const LedgerDocument& document);

    const std::string& deviceID() const { return deviceID_; }
    // Keyed by the NFC form of each device id.
    const Counters& clock() const { return clock_; }
    const Counters& compactedThrough() const { return compactedThrough_; }
    std::vector<LedgerOp> ops() const;
    std::size_t opCount() const { return held_.size(); }
    bool contains(std::string_view id) const;
    LedgerDocument document() const;
    // document().canonicalJSON() without copying the operations.
    std::string canonicalJSON() const;

    // True when added, false when its id was held already. Throws LedgerError.
    // What a ledger was at some moment, to go back to it after changes that
    // must not stay (a recording whose save failed). Cheap to take: it keeps
    // counts and the clocks, not the operations; going back costs one pass.
    struct Savepoint {
        std::size_t held = 0;
        std::size_t devices = 0;
        Counters clock;
        Counters compactedThrough;
    };
    Savepoint savepoint() const { return {held_.size(), devices_.size(), clock_, compactedThrough_}; }
    // Drops every operation added since `point` and restores its clocks. Only
    // additions may come between (apply, merge, the minting calls): not a
    // compaction.
    void rollback(const Savepoint& point);

    bool apply(const LedgerOp& op);
    // The number of operations added. Throws LedgerError (nothing merged then).
    std::size_t merge(const LedgerDocument& document);
    // The same, taking the operations this copy lacks out of `document`
    // instead of copying them (what is left of it afterwards is unspecified).
    std::size_t merge(LedgerDocument&& document);
    // Also throws JsonDecodingError for bytes that are no ledger document.
    std::size_t merge(std::string_view data);

    // Mints this device's next operation and holds it. Throws LedgerError.
    LedgerOp nextOp(LedgerOpKind kind, std::int64_t at, LedgerOpFields fields = {});
    // Mints a watch operation carrying this device's running total for the
    // watch key and day plus `addingSeconds`. Throws LedgerError.
    LedgerOp noteWatch(std::string_view channel, std::string_view title, std::string_view day,
                       std::int64_t addingSeconds, std::int64_t at);
    static std::string watchKey(std::string_view channel, std::string_view title);
    DeviceTotals deviceTotals() const;

    // Winners, state and compaction under `rules` (by default the ledger's own).
    Winners winners(LedgerRules rules = {}) const;
    LedgerState materialize(LedgerRules rules = {}) const;

    // Removes operations older than `keepingSince` that win no register (an
    // unfollow only once its device's mark covers it); the number removed.
    std::size_t compact(std::int64_t keepingSince, LedgerRules rules = {});
    std::vector<LedgerOp> tombstones() const;

    // The film queue and episode progress of the queue preferences. Never fails:
    // what cannot be read becomes a diagnostic line.
    QueueState queue(LedgerRules rules = {}) const;
    // One show's part of `queue()` (its `progressFor`), read without the rest.
    EpisodeProgress showProgress(std::int64_t tmdbTVID) const;

    // The queue's makers: each mints its ops with this device's next counters,
    // all with the same `at`, holds them and returns them. Refusals are
    // LedgerError::malformedOp carrying the queue key, the ledger unchanged.
    //
    // The seed op (only when the film has no readable seed yet), then in-queue = true.
    std::vector<LedgerOp> queueFilm(std::int64_t tmdbMovieID, const FilmSeed& seed, std::int64_t at);
    LedgerOp removeFilm(std::int64_t tmdbMovieID, std::int64_t at);
    LedgerOp setFilmWatched(std::int64_t tmdbMovieID, bool watched, std::int64_t at);
    LedgerOp setEpisodeSeen(std::int64_t tmdbTVID, const EpisodeKey& episode, bool seen, std::int64_t at);
    // Ticks for every regular episode up to `through` that is not seen yet
    // (ascending; `through` itself even when `episodes` lacks it), then a seen
    // op that moves the watermark to `through` when it lies beyond the old one.
    std::vector<LedgerOp> markSeenThrough(std::int64_t tmdbTVID, const EpisodeKey& through,
                                          const std::vector<EpisodeKey>& episodes, std::int64_t at);

private:
    friend struct WinnerSlots;
    struct Held {
        Held() = default;
        // The record of `source`, copied or moved in; `describe` fills in the rest.
        template <typename Op>
            requires std::is_same_v<std::remove_cvref_t<Op>, LedgerOp>
        explicit Held(Op&& source) : op(std::forward<Op>(source)) {}

        LedgerOp op;
        std::int64_t counter = 0;
        std::uint64_t idHash = 0;  // of the NFC id
        std::uint32_t device = 0;  // index of the NFC device id in devices_
        BoxedOptional<std::string> nfcID;  // the NFC form of the id when it differs from it (rare)
        std::string_view id() const { return nfcID ? std::string_view(*nfcID) : std::string_view(op.id); }
    };
    Held makeHeld(LedgerOp op);
    // With the hash of its NFC id and that form itself, or null when the id is
    // its own NFC form (as every ASCII id is).
    Held makeHeld(LedgerOp op, std::uint64_t idHash, const std::string* nfcID);
    // Fills in what a record keeps beside its op (as makeHeld).
    void describe(Held& h, std::uint64_t idHash, const std::string* nfcID);
    std::uint32_t deviceOf(std::string_view device);  // the index in devices_, added when new
    std::string_view dev(const Held& h) const { return devices_[h.device]; }

    bool before(std::uint32_t a, std::uint32_t b) const;
    std::uint32_t hold(const LedgerOp& op);  // adds an op whose id is not held; raises the clock
    // The same, as makeHeld, copying or moving the op straight into its record.
    template <typename Op>
    std::uint32_t hold(Op&& op, std::uint64_t idHash, const std::string* nfcID);
    // Both merges: `take(i)` hands over the document's op i (a copy or itself).
    template <typename Take>
    std::size_t mergeOps(const LedgerDocument& document, Take&& take);
    std::uint32_t find(std::string_view id) const;  // the slot holding the id, or SlotTable::kNone
    void raise(Counters& counters, std::string_view device, std::int64_t value);
    // The same for a device id in its NFC form already.
    static void raiseNormal(Counters& counters, std::string_view device, std::int64_t value);
    // Places the slots from `first` on (added since) into the ledger order;
    // `sorted` when they are in it among themselves (newcomers from a
    // canonical document arrive so).
    void sortNewcomers(std::uint32_t first, bool sorted);
    std::int64_t ownTotal(std::string_view watchKey, std::string_view day) const;
    void noteOwnWatch(const Held& h);
    void reindex();

    std::string deviceID_;
    std::string deviceKey_;  // NFC form of deviceID_
    SegmentedVector<Held> held_;  // by slot, in order of arrival
    std::vector<std::string> devices_;  // NFC device ids of held ops, in order of arrival
    TextMap<std::uint32_t> deviceIndex_;
    std::uint32_t lastDevice_ = 0;  // the device of the op held last: the next one's, mostly
    SlotTable index_;  // NFC id -> slot in held_
    std::vector<std::uint32_t> order_;  // slots in ledger order
    Counters clock_;
    Counters compactedThrough_;
    // This device's largest watch total per watch key and day, so a new total
    // does not scan every operation.
    TextMap<TextMap<std::int64_t>> ownWatch_;
};

}  // namespace orlen
