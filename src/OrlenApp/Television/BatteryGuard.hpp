#pragma once
// Looks after a computer that drives a television on battery. While
// television mode is on, the guard is enabled and the computer runs on
// battery, it puts the warning card over the main window at the warning level,
// the floor card at the sleep level (putting the lid setting back when this
// application holds it), and a minute later asks the system to sleep. The
// rule is BatteryGuardPolicy's; this gathers its inputs (UPower's reading,
// the settings, television mode, the time) and carries out its outcomes: the
// cards, the sleep request through logind (its answer awaited), the note
// after a wake it asked for, and "battery.log".
//
// Main loop only. Evaluations come from a 30-second tick, UPower's changes,
// television mode's notice, a wake after a guard sleep and the settings pane.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "Television/BatteryCard.hpp"
#include "Television/GuardLog.hpp"

namespace Gtk {
class Overlay;
}

namespace orlen {

class Defaults;
class PowerSource;
class SystemSleep;

// What the guard needs of the application above it.
class BatteryGuardHost {
public:
    virtual ~BatteryGuardHost() = default;
    // Television mode holds the main window.
    virtual bool televisionActive() const = 0;
    // The layer the card is put on: the main window's overlay (the window is
    // on the television in television mode); null while there is none.
    virtual Gtk::Overlay* cardOverlay() = 0;
    // A warning at `percent` with the sleep level `floor`: the lid setting
    // goes back when this application holds it and the charge is at or below
    // the floor (the television stays attached; not quitting).
    virtual void restoreLidSetting(int percent, int floor) = 0;
};

class BatteryGuard {
public:
    static constexpr double tickSeconds = 30;
    // Card placement inside the window's top-right corner.
    static constexpr int cardInset = 40;
    static constexpr const char* televisionChanged = "orlen.televisionModeChanged";

    struct Options {
        // A fixed battery level, read as on battery, instead of UPower's.
        std::optional<int> fixedLevel;
        // At the floor the guard logs that it would ask for sleep, and asks
        // nothing.
        bool noSleep = false;
        std::filesystem::path logFolder = GuardLog::defaultFolder();
        // The system bus when empty.
        std::string busAddress;
        // Prints the last sleep record of this boot's journal.
        std::vector<std::string> journalCommand = {"journalctl", "-b", "-q", "--no-pager", "-o", "short-iso",
                                                   "-t", "systemd-sleep", "-n", "1"};
        // How long the wake note waits for it.
        double journalLimit = 2;
    };

    // Television mode's changes are heard on `notifications`.
    // Its checks and cards run on `time`.
    BatteryGuard(Defaults& defaults, BatteryGuardHost& host, NotificationCenter& notifications,
                 std::shared_ptr<Timeline> time, Options options);
    ~BatteryGuard();
    BatteryGuard(const BatteryGuard&) = delete;
    BatteryGuard& operator=(const BatteryGuard&) = delete;

    // Starts once (the tick, UPower and logind, television mode's notice) and
    // logs the started line; later calls do nothing. No evaluation of its own.
    void start();
    bool started() const { return started_; }

    void evaluate(const std::string& why);
    // Both cards for a few seconds, for the settings pane: the warning card at
    // once, the floor card at 6 s, gone at 12 s. Skipped while a card is up.
    void previewCards();
    // "battery-card-warn.png" and "battery-card-floor.png" (1080 × 200) into
    // `folder`, one log line each.
    void renderCards(const std::filesystem::path& folder);

    // The fixed level when there is one, else UPower's.
    std::optional<BatteryGuardPolicy::Reading> reading() const;
    // UPower's present drain in percent of a full charge an hour (none
    // before the guard started or when the battery reports none).
    std::optional<double> drainPerHour() const;
    bool enabled() const;
    std::pair<int, int> levels() const;
    // The warning level and the floor as stored (held to their ranges).
    static std::pair<int, int> storedLevels(const Defaults& defaults);
    void log(std::string_view message) const;

    // The card up now, if any, and whether it is a preview.
    std::optional<BatteryCard> card() const;
    bool previewing() const { return previewing_; }
    // When the guard last asked for sleep, until the wake that follows.
    std::optional<double> sleepAsked() const { return sleepAsked_; }
    const std::filesystem::path& logFile() const { return log_.file(); }

private:
    void showCard(int percent, int floor, bool atFloor, bool preview);
    void hideCard();
    void askForSleep(int percent, int floor);
    void noteWake();
    void scheduleTick();
    static std::optional<int> storedInt(const Defaults& defaults, const char* key);

    Defaults& defaults_;
    BatteryGuardHost& host_;
    std::shared_ptr<Timeline> time_;
    Options options_;
    GuardLog log_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    BatteryGuardPolicy::Memory memory_;
    std::unique_ptr<PowerSource> power_;
    std::unique_ptr<SystemSleep> sleep_;
    NotificationCenter& notifications_;
    NotificationCenter::Token televisionToken_;
    ScopedTimer tick_;
    ScopedTimer previewFloor_, previewEnd_;
    // The card widget and the overlay holding it, as weak pointers (the
    // window may go first).
    void* cardWidget_ = nullptr;
    void* cardHost_ = nullptr;
    std::optional<BatteryCard> card_;
    bool previewing_ = false;
    std::optional<double> sleepAsked_;
};

}  // namespace orlen
