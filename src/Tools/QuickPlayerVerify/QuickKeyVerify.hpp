#pragma once
// The key-routing self-check of a verification run (ORLEN_QUICK_VERIFY set to
// a report path): one live player is driven with key presses and the engine
// is read before and after each, proving that every key of the player's map
// reaches the player and does what it says: the ten seeks, the frame steps,
// speed, volume, mute, play and pause, the full-screen mapping, the Ctrl+W
// decoy left to the menu, next and previous file. The report is one line per
// case, a verdict line and "state=done", written whole (temporary file,
// rename, mode 0600).
//
// When the player window is the active one at the start, keys go through
// XTEST, the desktop's own key path (X server, GTK's dispatch, the window's
// key handler); otherwise straight to the player's key handler. XTEST is
// asynchronous: a level case's second reading is queued once the window's
// handler has seen the press. Main thread; readings on the player's lane.
#include <filesystem>
#include <memory>
#include <string>

namespace orlen {

class QuickPlayerController;

namespace QuickKeyVerify {

// The seeks need a film this long (they wander from 1000 s up to 1900 s).
inline constexpr double seekFixtureSeconds = 1915;

// Starts the check on `player` and returns at once; the report is complete
// once it holds "state=done". The caller runs it once per process.
void run(std::shared_ptr<QuickPlayerController> player, std::filesystem::path out);

}  // namespace QuickKeyVerify
}  // namespace orlen
