#pragma once
// What to do when the attached screens change, or at launch with a big screen
// attached: offer the move onto the new screen, move at once, go back onto a
// television that blinked off and on, take back an offer whose screen went
// away, or nothing. Also the words the offer card shows for a screen and the
// stable screen key made from EDID bytes. Pure and total: the caller passes
// the rosters, the stored choices and the time; nothing here keeps state.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlen {

struct BigScreenArrival {
    // The stored choices are ChannelKeysSettings::bigScreenDeclined and bigScreenAlways.
    // A television that vanished and returns within this many seconds gets
    // the application back without asking.
    static constexpr double resumeWindow = 120;
    // A screen is not offered again within this many seconds of its offer.
    static constexpr double quietPeriod = 600;
    static constexpr const char* fallbackName = "The new screen";

    enum class Choice { offer, move, off };
    // "offer", "move", "off".
    static const char* text(Choice choice);
    // None for any other text (letter case counts).
    static std::optional<Choice> choiceFrom(const std::string& text);

    struct Screen {
        std::string key;
        std::optional<std::string> name;
        bool builtin = false;
        bool mirrored = false;
        // Connected but not used as a screen: no window can be placed on it.
        bool appOnly = false;
        // The computer's own screen though not built in: the one showing
        // the main window on a desktop without a panel. Never offered.
        bool computer = false;
        // It says it is a television: preferred over a monitor.
        bool television = false;
        bool operator==(const Screen&) const = default;
        // The key, with "#app-only" for an app-only screen: its offers are
        // remembered apart from those of the same screen in use.
        std::string offerKey() const { return appOnly ? key + "#app-only" : key; }
    };

    struct Action {
        enum class Kind { none, offer, move, resume, withdraw };
        Kind kind = Kind::none;
        Screen screen;       // offer, move, resume
        std::string key;     // withdraw: the open offer's key
        bool operator==(const Action&) const = default;
        static Action none() { return {}; }
        static Action offer(Screen s) { return {Kind::offer, std::move(s), {}}; }
        static Action move(Screen s) { return {Kind::move, std::move(s), {}}; }
        static Action resume(Screen s) { return {Kind::resume, std::move(s), {}}; }
        static Action withdraw(std::string k) { return {Kind::withdraw, {}, std::move(k)}; }
    };

    struct LaunchAction {
        enum class Kind { none, offer, move };
        Kind kind = Kind::none;
        Screen screen;
        bool operator==(const LaunchAction&) const = default;
    };

    struct Left {
        std::string key;
        double at = 0;  // seconds, the caller's wall clock
        bool operator==(const Left&) const = default;
    };

    struct Context {
        bool televisionOn = false;
        Choice choice = Choice::offer;
        std::set<std::string> declined;
        std::set<std::string> always;
        std::optional<Left> leftBecauseGone;
        // Offer key to when it was last offered or moved to.
        std::map<std::string, double> offeredAt;
        // The key of the screen whose card is up now.
        std::optional<std::string> openOffer;
    };

    static Action decide(const std::vector<Screen>& previous, const std::vector<Screen>& current,
                         const Context& context, double now);
    static LaunchAction atLaunch(const std::vector<Screen>& roster, const std::optional<std::string>& rememberedName,
                                 bool wasOnTVAtQuit, Choice choice, const std::set<std::string>& declined,
                                 const std::set<std::string>& always);
    // Whether the main window takes the system's full screen at launch.
    static bool nativeFullScreenAtLaunch(bool wasFull, bool always, bool televisionPending);

    // The readable name: trimmed, cut before " *", runs of spaces made one;
    // "The new screen" when nothing is left.
    static std::string displayName(const Screen& screen);
    static std::string headline(const Screen& screen);
    static std::string detail(const Screen& screen);
    static std::string actionTitle(const Screen& screen);
    // Maker (big-endian), product and serial (little-endian) as "%x-%x-%x";
    // none for fewer than 16 bytes or a header that is not an EDID header.
    static std::optional<std::string> edidKey(const std::vector<std::uint8_t>& edid);

    // "offer(KEY "NAME" mirrored)", "withdraw(KEY)", "none"...
    static std::string describe(const Action& action);
    static std::string describe(const LaunchAction& action);
};

}  // namespace orlen
