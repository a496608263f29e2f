/*
 * Maps an environment and a channel catalogue to a flat list of timed steps, without acting on
 * anything itself. schedule() tests the variables row by row and appends entries through `add`; a
 * variable that holds a channel id goes through `named`, which drops unknown ids. The list follows
 * the order of the tests and not of time, so a consumer must go by each entry's delay.
 */
#include "WindowChecks/MainWindowHooksVerify.hpp"

#include <algorithm>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {
// A variable set to empty text is returned as such and is not the same as an unset one.
std::optional<std::string> read(const EnvMap& environment, const char* name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::nullopt : std::optional(it->second);
}
bool is(const EnvMap& environment, const char* name, const char* value) { return read(environment, name) == value; }
}  // namespace

const char* MainWindowHooksVerify::memberVariable(int row) {
    switch (row) {
        case 11: return "ORLEN_VERIFY_KEYSPACE";
        case 12: return "ORLEN_VERIFY_FINDWATCH";
        case 13: return "ORLEN_VERIFY_CHANNEL";
        case 14: return "ORLEN_VERIFY_CLICKPLAY";
        case 18: return "ORLEN_VERIFY_PLAY";
        default: return nullptr;
    }
}

double MainWindowHooksVerify::wait(const EnvMap& environment, double fallback) {
    auto text = read(environment, "ORLEN_VERIFY_WAIT");
    if (!text) return fallback;
    auto seconds = Ascii::decimal(*text);
    return seconds ? *seconds : fallback;
}

std::vector<MainWindowHooksVerify::Entry> MainWindowHooksVerify::schedule(const EnvMap& env, const Catalogue& channels) {
    using S = Step;
    std::vector<Entry> out;
    auto add = [&out](int row, std::optional<double> at, Step step, std::string value = {}) {
        out.push_back(Entry{row, at, step, std::move(value)});
    };
    auto named = [&](const char* variable) -> std::optional<std::string> {
        auto id = read(env, variable);
        // A catalogue without a `known` function knows no channel, so the rows that need an id
        // stay out.
        if (id && channels.known && channels.known(*id)) return id;
        return std::nullopt;
    };

    if (auto mode = read(env, "ORLEN_VERIFY_FULLSCREEN")) add(1, wait(env, 5), S::fullScreen, *mode);
    if (is(env, "ORLEN_VERIFY_WINDOW", "1")) add(2, 3, S::windowReport);
    add(3, std::nullopt, S::sidebarHooks);
    if (is(env, "ORLEN_OPEN_SETTINGS", "1")) add(4, 2, S::openSettings);
    if (is(env, "ORLEN_VERIFY_PICKER", "1")) add(5, 14, S::namingCheck);
    if (auto room = read(env, "ORLEN_VERIFY_ROOM")) add(6, 2, S::room, *room);
    if (auto peek = named("ORLEN_VERIFY_PEEK")) {
        add(7, 2, S::openChannel, *peek);
        add(7, 4, S::nextChannel, *peek);
    }
    if (is(env, "ORLEN_VERIFY_CHANNEL", "home")) add(8, 2, S::channelsHome);
    if (is(env, "ORLEN_VERIFY_CHANNEL", "all")) {
        // Each channel gets 8 s: three open at 2, 10 and 18 s, and the presence report follows at
        // 26 s.
        for (std::size_t i = 0; i < channels.all.size(); ++i)
            add(9, 2 + 8.0 * double(i), S::openChannel, channels.all[i]);
        add(9, 2 + 8.0 * double(channels.all.size()), S::presenceReport);
    }
    // The user's own sites in turn (a memory reading beside each count of
    // pages open), ORLEN_VERIFY_WAIT apart.
    if (is(env, "ORLEN_VERIFY_CHANNEL", "sites")) {
        // With a wait of 20, three sites open at 2, 22 and 42 s; no report step follows.
        const double apart = wait(env, 8);
        for (std::size_t i = 0; i < channels.sites.size(); ++i)
            add(9, 2 + apart * double(i), S::openChannel, channels.sites[i]);
    }
    if (auto warm = named("ORLEN_VERIFY_WARM")) {
        add(10, std::nullopt, S::warmRemove, *warm);
        add(10, 2, S::openChannel, *warm);
        add(10, 30, S::warmReset, *warm);
        add(10, 60, S::openChannel, *warm);
        add(10, 75, S::warmReport, *warm);
    }
    // The words home, all and sites arrive in the same variable; unless the catalogue has a
    // channel of that id, they give none here, and rows 11 to 14 stay out.
    const auto channel = named("ORLEN_VERIFY_CHANNEL");
    const auto keySpace = read(env, "ORLEN_VERIFY_KEYSPACE");
    if (channel && keySpace && !keySpace->empty()) {
        add(11, 2, S::channelOpenStep, *channel);
        add(11, wait(env, 25), S::keySpace, *channel);
    }
    // Row 12 takes the place of rows 13 and 14 for the channel, while row 11 leaves them in.
    bool skipChannel = false;
    if (channel && is(env, "ORLEN_VERIFY_FINDWATCH", "1")) {
        add(12, 2, S::channelOpenStep, *channel);
        add(12, wait(env, 22), S::findWatch, *channel);
        skipChannel = true;
    }
    if (channel && !skipChannel) {
        add(13, std::nullopt, S::channelLaunching, *channel);
        add(13, 2, S::channelOpenStep, *channel);
        if (is(env, "ORLEN_VERIFY_CLICKPLAY", "2"))
            add(14, std::nullopt, S::playPresser, *channel);
        else if (is(env, "ORLEN_VERIFY_CLICKPLAY", "1"))
            add(14, 8, S::playScript, *channel);
        // The snapshot moves back only for waits above 22: unset or 10 gives 25 s, and 30 gives 33
        // s.
        add(13, 25 + std::max(0.0, wait(env, 22) - 22), S::channelSnapshot, *channel);
    }
    if (is(env, "ORLEN_VERIFY_FOLDERPICKER", "1")) add(15, 3, S::folderPicker);
    if (is(env, "ORLEN_VERIFY_HISTORY", "1")) add(16, 2, S::history);
    if (is(env, "ORLEN_OPEN_ATTENTION", "1")) add(17, 12, S::attention);
    if (is(env, "ORLEN_VERIFY_PLAY", "1")) add(18, 9, S::libraryPlayback);
    return out;
}

}  // namespace orlen
