#pragma once
// The only steps of the swap helper that move an install folder: the swap
// (an incoming copy traded with the installed folder in one exchange, or
// moved onto a missing name without replacing anything) and the restore (a
// previous copy moved back onto a missing name). Each writes the swap record
// first, takes the swap gate, checks both names and the running copies
// again with the gate held, rescans after a stall, moves with exactly one
// renameat2 through the folder's descriptor (never two plain renames), and
// judges the outcome by the identities now at both names.
#include <optional>
#include <string>
#include <vector>

#include "QXUSwapHelper/FileID.hpp"
#include "QXUSwapHelper/Folder.hpp"
#include "QXUSwapHelper/Report.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapHelper/SharedLock.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace qx {

// What the caller of a move (install or restore) hands it.
struct MoveContext {
    // The install folder names whose swap gates the move takes; empty: the
    // move's own (the installed name for a swap, both names for a restore).
    std::vector<std::string> gate;
    // Where the swap takes the gate so that it stays held after the swap
    // returns (the caller releases it); null: a holder of the swap's own. The
    // restore never uses it.
    HeldLocks* gateHeld = nullptr;
    // The caller already holds the swap gate: the moves take none.
    bool gateTaken = false;
    // Trying the shared installation lock left hint lines (for the caller).
    bool hinted = false;
    // Another process holds the shared installation lock shared: the final
    // scan makes one extra pass.
    bool sharedHolder = false;
    // Wait caps in seconds: a lock held shared only, and one held exclusively.
    double brief = 20;
    double longCap = 1800;
};

struct SwapResult {
    Outcome outcome = Outcome::refused;
    // A swap record naming the incoming copy may still be in place: whatever
    // is at the incoming name stays until the record is settled.
    bool keepIncoming = false;
    bool operator==(const SwapResult&) const = default;
};

// Puts the copy `incoming` (which must be a real folder carrying exactly
// `want`) at `dest` in `folder`: exchanged with the application there, or
// moved onto a missing name.
SwapResult swapOpDetailed(SwapRun& run, const Folder& folder, const std::string& incoming, const std::string& dest,
                          const BundleInfo& want, const MoveContext& ctx, Report& report);

// Moves the previous copy `old` back onto the missing name `dest`: it must be
// a real folder carrying the identifier `id`, nothing may run from it, and
// its seal must verify (as `team`'s, when given).
Outcome restoreOp(SwapRun& run, const Folder& folder, const std::string& old, const std::string& dest,
                  const std::string& id, const std::optional<std::string>& team, const MoveContext& ctx,
                  Report& report);

// The rehearsal's negative control in place of the exchange, for a
// rehearsal build told to make it: `dest` renamed to `dest` + ".old" and
// `incoming` to `dest` by two plain renames (no record, no gate, no final
// scan), the old copy then removed. Empty when both renames landed, else the
// lines that say what failed.
std::vector<std::string> twoRenamesMove(SwapRun& run, const Folder& folder, const std::string& incoming,
                                        const std::string& dest, Report& quiet);

// Takes the swap gates of `ctx.gate` (else `defaultNames`) into `into`,
// waiting at most 2 s past shared holders and 10 s past an exclusive one
// (less when the caller's caps are smaller). Nothing when held, else why not.
std::optional<std::string> takeMoveGate(SwapRun& run, const Folder& folder, const MoveContext& ctx,
                                        const std::vector<std::string>& defaultNames, HeldLocks& into);

// Seconds on the raw monotonic clock, the clock every stall is measured on.
double moveClockSeconds();

// The check right before a move: when more than the stall bound has passed
// since `since` (the start of the final scan), `path` is scanned again;
// nothing, or why the move may not go ahead.
std::optional<std::string> stalledScan(SwapRun& run, const std::string& path, double since);

// Waits up to `seconds` for the copies running from `path` to quit, scanning
// every 0.3 s; the matches of one more scan at the end (empty when none).
std::vector<RunMatch> waitWhileRunningScan(SwapRun& run, const std::string& path, double seconds);

// A named step of an operation: the hook `pause` is called with the name;
// a rehearsal build told to stop there says so, leaves "<name>.paused" (its
// pid) in its pause folder and waits up to 120 s for "<name>.go" to appear.
void pausePoint(SwapRun& run, const std::string& name, Report& report);
// How long a rehearsal stop waits for its go file, and how often it looks.
inline constexpr double kPauseLimitSeconds = 120;
inline constexpr int kPausePollMilliseconds = 50;

}  // namespace qx
