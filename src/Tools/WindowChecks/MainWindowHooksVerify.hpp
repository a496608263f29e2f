#pragma once
// What the main window's verification dispatch schedules for an environment:
// the 18 rows in the order the dispatch tests them, each step with its delay
// in seconds from the dispatch (none: at once, inside the dispatch). Values
// are compared as exact, case-sensitive text; a channel id is looked up in
// the given catalogue, and an id that names no channel schedules nothing.
// "ORLEN_VERIFY_WAIT" is read whole as a decimal number, else each row's
// default. Pure.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Environment.hpp"

namespace orlen {

struct MainWindowHooksVerify {
    enum class Step {
        fullScreen,       // 1: the full-screen check in `value`'s mode
        windowReport,     // 2
        sidebarHooks,     // 3: the sidebar render and the flip probe, at once
        openSettings,     // 4
        namingCheck,      // 5
        room,             // 6: `value` is the variable's value
        openChannel,      // 7, 9, 10: `channel` opens
        nextChannel,      // 7
        channelsHome,     // 8
        presenceReport,   // 9
        warmRemove,       // 10: at once
        warmReset,        // 10
        warmReport,       // 10
        channelOpenStep,  // 11, 12, 13: the channel opens with the address of ORLEN_VERIFY_URL
        keySpace,         // 11
        findWatch,        // 12
        channelLaunching, // 13: at once, the channel report's first lines
        channelSnapshot,  // 13
        playPresser,      // 14: "2", at once (the presser waits itself)
        playScript,       // 14: "1"
        folderPicker,     // 15
        history,          // 16
        attention,        // 17
        libraryPlayback,  // 18
    };
    struct Entry {
        int row;
        std::optional<double> at;  // none: at once
        Step step;
        std::string value;         // the mode, the room or the channel id
        // Which dispatch made the step (0 from schedule(); the dispatch
        // numbers its own), so that the steps of one run share its state.
        unsigned dispatch = 0;
        bool operator==(const Entry&) const = default;
    };

    // The channels as the dispatch sees them: `known` answers whether an id
    // names a channel; `all` is the built-in list followed by the user's,
    // hidden ones included.
    struct Catalogue {
        std::function<bool(const std::string& id)> known;
        std::vector<std::string> all;
        // The user's own sites alone, in stored order.
        std::vector<std::string> sites;
    };

    // The variables the channel-page and library playback checks read as
    // they run: the address to load, the key names, the hold and hover
    // readings, and where the playback report goes.
    static constexpr const char* urlVariable = "ORLEN_VERIFY_URL";
    static constexpr const char* keySpaceVariable = "ORLEN_VERIFY_KEYSPACE";
    static constexpr const char* holdVariable = "ORLEN_VERIFY_KEYSPACE_HOLD";
    static constexpr const char* hoverVariable = "ORLEN_VERIFY_KEYSPACE_HOVER";
    static constexpr const char* playOutVariable = "ORLEN_VERIFY_PLAY_OUT";

    static constexpr double clickPlayFirstDelay = 8;
    static constexpr int clickPlayAttempts = 10;
    static constexpr double clickPlayEvery = 2;

    // The variable of a row whose member another subsystem brings (11 to 14
    // and 18), null for the others.
    static const char* memberVariable(int row);

    static std::vector<Entry> schedule(const EnvMap& environment, const Catalogue& channels);
    // "ORLEN_VERIFY_WAIT" read whole as a decimal number, else `fallback`.
    static double wait(const EnvMap& environment, double fallback);
};

}  // namespace orlen
