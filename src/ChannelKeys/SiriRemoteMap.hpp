#pragma once
// The buttons of an Apple TV remote that drive the application, the HID usages
// that produce them, and the per-remote timing state that turns a stream of
// press and release reports into single moves: duplicate reports of one press
// are dropped, Back acts on its release (held long it means Home), the remote's
// own down/up pairs while a button is held are paced, held arrows repeat from a
// periodic tick, and a press whose release never came is forgotten.
//
// Pure: every call carries its instant. Instants and durations are integer
// microseconds on the monotonic clock (g_get_monotonic_time()); differences
// saturate instead of overflowing, so instants near the 64-bit limits still
// compare the right way round.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct SiriRemoteMap {
    using Instant = std::int64_t;  // microseconds
    using Micros = std::int64_t;   // a duration in microseconds

    enum class Button { up, down, left, right, select, back, home };

    // up, down, left, right, select, back, home.
    static const std::array<Button, 7>& allButtons();
    static std::string_view rawValue(Button button);
    // Any text other than the seven raw values gives none.
    static std::optional<Button> buttonFromRaw(std::string_view raw);
    // The navigation verb the phone remote sends for the same move.
    static std::string_view navVerb(Button button);
    // Only the arrows repeat from the tick while held.
    static bool repeats(Button button);

    // The two HID usage pages the remote's buttons come on.
    static constexpr std::int64_t genericDesktopPage = 0x01;
    static constexpr std::int64_t consumerPage = 0x0C;

    // The button of a HID usage page and usage, or none for everything outside
    // the twelve mapped usages (volume, power, play/pause, vendor pages...).
    static std::optional<Button> button(std::int64_t page, std::int64_t usage);

    struct Timing {
        Micros mirrorWindow = 80'000;       // a press this soon after the last accepted one duplicates it
        Micros longPress = 800'000;         // a Back held this long reads as Home
        Micros repeatDelay = 450'000;       // a held arrow starts repeating from the tick
        Micros repeatEvery = 120'000;       // least time between two repeats of one button
        Micros stuckAfter = 8'000'000;      // a press this old counts as released (its release was lost)
        Micros hardwareRepeatGap = 120'000; // a press this soon after a release continues the run
        Micros holdRepeatDelay = 800'000;   // a run acts again only this long after its first press
        bool operator==(const Timing&) const = default;
    };

    // `to` − `from`, clamped to the 64-bit range.
    static Micros elapsed(Instant from, Instant to);

    // The timing state of one remote: a plain value its owner keeps and stores
    // back after every call.
    struct Gestures {
        using Times = std::map<Button, Instant>;

        Timing timing;
        Times downSince;          // held buttons, each with the instant its press counts from
        Times lastPress;          // last accepted (non-duplicate) press
        Times lastRepeat;         // last tick-driven repeat of a held arrow
        Times runStart;           // fresh press that began the current hardware repeat run
        Times lastActed;          // last press of the run that produced the button
        Times lastRelease;        // last release
        Times lastReleaseAction;  // when a Back release last produced a button (only `back`)

        Gestures();  // default timing
        explicit Gestures(Timing timing);

        // One report: `value` non-zero is a press, zero a release. Returns the
        // button to act on now. A report of an unmapped usage changes nothing.
        std::optional<Button> event(std::int64_t page, std::int64_t usage, std::int64_t value, Instant at);
        // The arrows to repeat now, ordered by raw value ("down", "left", "right", "up").
        std::vector<Button> tick(Instant at);
        // Some arrow is held.
        bool holding() const;
        // Some button is held.
        bool anyDown() const;

        bool operator==(const Gestures&) const = default;

    private:
        std::optional<Button> press(Button b, Instant t);
        std::optional<Button> release(Button b, Instant t);
    };
};

}  // namespace orlen
