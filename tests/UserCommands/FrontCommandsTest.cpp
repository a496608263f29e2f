// One handler per playback command: whatever source names it, the command
// acts on what is in front, by its kind, and nowhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UserCommands/FrontCommands.hpp"
#include "UserCommands/FrontPlayer.hpp"

namespace orlen {
namespace {

using S = FrontRule::Surface;
using K = FrontCommand::Kind;

// A player and a page that write down what reached them.
struct Heard : FrontPlayer {
    std::vector<std::string>& log;
    bool list = false;  // plays a list (music, a Quick Player's playlist)
    bool paused = false;
    explicit Heard(std::vector<std::string>& l) : log(l) {}
    Reading reading() const override { return {"", "", std::nullopt, paused}; }
    void togglePause() override {
        paused = !paused;
        log.push_back("toggle");
    }
    void seekBy(double s) override { log.push_back("seek " + std::to_string(static_cast<int>(s))); }
    void nudgeSpeed(int d) override { log.push_back("speed " + std::to_string(d)); }
    void toggleFullscreen() override { log.push_back("fullscreen"); }
    void nudgeVolume(int d) override { log.push_back("volume " + std::to_string(d)); }
    bool leave() override { return false; }
    bool skipItem(int d) override {
        if (!list) return false;
        log.push_back("skip " + std::to_string(d));
        return true;
    }
    bool takesDpad() const override { return true; }
};

struct Windows : FrontSurfaces {
    S surface = S::none;
    FrontPlayer* shown = nullptr;
    std::vector<std::string>& log;
    explicit Windows(std::vector<std::string>& l) : log(l) {}
    S front() override { return surface; }
    FrontPlayer* player() override { return shown; }
    bool page(K kind) override {
        if (kind == K::play || kind == K::pause || kind == K::next || kind == K::previous) return false;
        log.push_back("page " + std::string(FrontCommand::name(kind)));
        return true;
    }
    double shortStep() override { return 5; }
};

TEST(FrontCommands, EachCommandActsOnWhatIsInFrontAndNowhereElse) {
    struct Case {
        S surface;
        bool list;      // the player plays a list
        bool paused;    // the player was paused
        K kind;
        bool taken;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {S::none, false, false, K::playPause, false, {}},
        {S::none, false, false, K::next, false, {}},
        {S::channelPage, false, false, K::playPause, true, {"page playPause"}},
        {S::channelPage, false, false, K::backShort, true, {"page backShort"}},
        {S::channelPage, false, false, K::pause, false, {}},  // the page only toggles
        {S::channelPage, false, false, K::next, false, {}},
        {S::libraryPlayer, false, false, K::playPause, true, {"toggle"}},
        {S::libraryPlayer, false, false, K::rewind, true, {"seek -60"}},
        {S::libraryPlayer, false, false, K::forwardShort, true, {"seek 5"}},  // the user's short step
        {S::libraryPlayer, false, false, K::next, false, {}},                // a film is no list
        {S::libraryPlayer, false, false, K::fullscreen, true, {"fullscreen"}},
        {S::music, true, false, K::next, true, {"skip 1"}},
        {S::music, true, false, K::previous, true, {"skip -1"}},
        {S::music, true, true, K::play, true, {"toggle"}},
        {S::music, true, false, K::play, true, {}},  // already playing: nothing to press
        {S::quickPlayer, true, false, K::pause, true, {"toggle"}},
        {S::quickPlayer, true, true, K::pause, true, {}},
        {S::quickPlayer, true, false, K::speedUp, true, {"speed 1"}},
        {S::quickPlayer, true, false, K::speedDown, true, {"speed -1"}},
        {S::quickPlayer, true, false, K::speedReset, true, {"speed 0"}},
        {S::quickPlayer, true, false, K::backShort, true, {"seek -5"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        Heard player(log);
        player.list = c.list;
        player.paused = c.paused;
        Windows windows(log);
        windows.surface = c.surface;
        const bool hasPlayer = c.surface != S::none && c.surface != S::channelPage;
        if (hasPlayer) windows.shown = &player;
        const auto out = FrontCommands::run(windows, c.kind);
        const std::string what = std::string(FrontCommand::name(c.kind)) + " over surface " +
                                 std::to_string(static_cast<int>(c.surface));
        EXPECT_EQ(out.surface, c.surface) << what;
        EXPECT_EQ(out.taken, c.taken) << what;
        EXPECT_EQ(log, c.heard) << what;
    }
}

// A player surface whose player is gone (a Quick Player closing between the
// rule and the press) takes nothing, and the page is not offered the command.
TEST(FrontCommands, APlayerSurfaceWithoutItsPlayerTakesNothing) {
    std::vector<std::string> log;
    Windows windows(log);
    windows.surface = S::quickPlayer;
    EXPECT_EQ(FrontCommands::run(windows, K::playPause), (FrontCommands::Outcome{S::quickPlayer, false}));
    EXPECT_TRUE(log.empty());
}

TEST(FrontCommands, TheNamesAreThePlayMenusAndRoundTrip) {
    for (const char* name : {"playPause", "rewind", "forward", "backShort", "forwardShort", "speedUp", "speedDown",
                             "speedReset", "fullscreen", "play", "pause", "next", "previous"}) {
        auto kind = FrontCommand::named(name);
        ASSERT_TRUE(kind) << name;
        EXPECT_EQ(FrontCommand::name(*kind), name);
    }
    EXPECT_FALSE(FrontCommand::named("x');window.__pwned=1;('"));
    EXPECT_FALSE(FrontCommand::named(""));
}

}  // namespace
}  // namespace orlen
