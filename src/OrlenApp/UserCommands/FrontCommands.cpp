/*
 * Translates playback commands to and from their names and carries them out on whatever is in
 * front. `run` asks for the surface once, then passes the command to the channel page or turns it
 * into a call on the front player, and reports that same surface with the result.
 */
#include "UserCommands/FrontCommands.hpp"

#include <array>
#include <utility>

#include "UserCommands/FrontPlayer.hpp"

namespace orlen {

namespace {
using K = FrontCommand::Kind;
// The size must match the rows: a missing one would leave a zeroed pair, an empty name for
// playPause, which `named("")` would then find.
constexpr std::array<std::pair<K, std::string_view>, 13> names{{
    {K::playPause, "playPause"},
    {K::rewind, "rewind"},
    {K::forward, "forward"},
    {K::backShort, "backShort"},
    {K::forwardShort, "forwardShort"},
    {K::speedUp, "speedUp"},
    {K::speedDown, "speedDown"},
    {K::speedReset, "speedReset"},
    {K::fullscreen, "fullscreen"},
    {K::play, "play"},
    {K::pause, "pause"},
    {K::next, "next"},
    {K::previous, "previous"},
}};

// True means the command was passed on, not that it had an effect: a player that cannot seek yet
// still counts. Only the two skips can answer false.
bool onPlayer(FrontPlayer& p, K kind, double shortStep) {
    switch (kind) {
        case K::playPause: p.togglePause(); return true;
        case K::play: p.setPaused(false); return true;
        case K::pause: p.setPaused(true); return true;
        case K::rewind: p.seekBy(-FrontCommand::minute); return true;
        case K::forward: p.seekBy(FrontCommand::minute); return true;
        case K::backShort: p.seekBy(-shortStep); return true;
        case K::forwardShort: p.seekBy(shortStep); return true;
        case K::speedUp: p.nudgeSpeed(1); return true;
        case K::speedDown: p.nudgeSpeed(-1); return true;
        case K::speedReset: p.nudgeSpeed(0); return true;
        case K::fullscreen: p.toggleFullscreen(); return true;
        case K::next: return p.skipItem(1);
        case K::previous: return p.skipItem(-1);
    }
    // Reached only by a value outside the enum. Without a default label, compilers can warn about
    // an unhandled kind.
    return false;
}
}  // namespace

std::string_view FrontCommand::name(Kind kind) {
    for (const auto& [k, n] : names)
        if (k == kind) return n;
    return "";
}

std::optional<FrontCommand::Kind> FrontCommand::named(std::string_view name) {
    for (const auto& [k, n] : names)
        if (n == name) return k;
    return std::nullopt;
}

FrontCommands::Outcome FrontCommands::run(FrontSurfaces& surfaces, FrontCommand::Kind kind) {
    // `taken` starts false and stays so when nothing is in front or the surface has no player.
    Outcome out{surfaces.front(), false};
    switch (out.surface) {
        case FrontRule::Surface::none: break;
        case FrontRule::Surface::channelPage: out.taken = surfaces.page(kind); break;
        case FrontRule::Surface::libraryPlayer:
        case FrontRule::Surface::music:
        case FrontRule::Surface::quickPlayer:
            if (FrontPlayer* p = surfaces.player()) out.taken = onPlayer(*p, kind, surfaces.shortStep());
            break;
    }
    return out;
}

}  // namespace orlen
