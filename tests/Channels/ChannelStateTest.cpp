#include <gtest/gtest.h>

#include "Channels/ChannelCatalog.hpp"
#include "Channels/ChannelPresence.hpp"
#include "Channels/ChannelState.hpp"
#include "Channels/CustomChannels.hpp"
#include "Platform/AtomicFile.hpp"
#include "ChannelTestSupport.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

TEST(ChannelState, FirstSurfaceComesFromTheVariableThenThePreference) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> preference;
        bool channels;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},      {std::nullopt, "channels", true},
        {std::nullopt, "library", false},        {std::nullopt, "", false},
        {"channels", "library", true},           {"library", "channels", false},
        {"library", std::nullopt, false},        {"", std::nullopt, false},
    };
    for (auto& c : cases) {
        EnvMap env;
        if (c.variable) env["ORLEN_VERIFY_SURFACE"] = *c.variable;
        EXPECT_EQ(ChannelState::startsOnChannels(env, c.preference), c.channels)
            << c.variable.value_or("(unset)") << " / " << c.preference.value_or("(absent)");
    }
    auto prefs = test::freshDefaults();
    prefs->set("orlen.defaultSurface", "library");
    EXPECT_FALSE(ChannelState({}, *prefs).showingChannels.get());
    prefs->set("orlen.defaultSurface", 7);  // another type reads as absent
    EXPECT_TRUE(ChannelState({}, *prefs).showingChannels.get());
}

TEST(ChannelState, NavigationTimesChannelUse) {
    auto prefs = test::freshDefaults();
    ChannelState state({{"ORLEN_VERIFY_SURFACE", "library"}}, *prefs);
    std::vector<std::string> usage;
    state.usageStart = [&](const std::string& e) { usage.push_back("start " + e); };
    state.usageStop = [&](const std::string& e) { usage.push_back("stop " + e); };
    int homes = 0;
    state.wentHome.connect([&] { ++homes; });
    Channel netflix = *ChannelCatalog::channel("netflix");
    Channel youtube = *ChannelCatalog::channel("youtube");

    state.home();  // on the library surface: stays there
    EXPECT_FALSE(state.showingChannels.get());
    EXPECT_FALSE(state.active.get());
    EXPECT_EQ(homes, 0) << "the pool hand-off runs after home() returns";
    MainQueue::runUntil([&] { return homes == 1; }, 5);
    EXPECT_EQ(homes, 1);

    state.open(netflix);
    EXPECT_TRUE(state.showingChannels.get());
    EXPECT_EQ(state.active.get()->id, "netflix");
    state.open(netflix);  // same channel: the span keeps running
    state.open(youtube);
    state.showHistory();
    EXPECT_TRUE(state.showingHistory.get());
    EXPECT_FALSE(state.showingComingSoon.get());
    state.showComingSoon();
    EXPECT_FALSE(state.showingHistory.get());
    EXPECT_TRUE(state.showingComingSoon.get());
    state.open(netflix);
    EXPECT_FALSE(state.showingComingSoon.get());
    state.home();
    EXPECT_TRUE(state.showingChannels.get());
    EXPECT_EQ(usage, (std::vector<std::string>{"start channel-open", "start channel-open", "stop channel-open",
                                                "start channel-open", "stop channel-open"}));
}

class AddSiteRun : public ::testing::Test {
protected:
    std::unique_ptr<Defaults> prefs = test::freshDefaults();
    ChannelPresence presence{*prefs, {}};
    fs::path report = test::freshFolder("addsite") / "orlen-addsite.txt";
    ChannelState::AddSiteRun timing{0.05, 0.1, report.string()};
};

TEST_F(AddSiteRun, ReportsTheProbeAndRemovesTheSite) {
    ChannelState state({{"ORLEN_VERIFY_ADDSITE", " shows.example/tv "}}, *prefs, &presence, timing);
    std::string script;
    state.pageProbe = [&](const std::string& s, ChannelState::ProbeResult done) {
        script = s;
        done(std::string("{\"video\":false}"), "");
        return true;
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return fs::exists(report); }, 10));
    EXPECT_EQ(script, "window.__orlenProbe()");
    auto text = *AtomicFile::read(report);
    ASSERT_EQ(text.rfind("site=site-", 0), 0u) << text;
    std::string id = text.substr(5, 13);
    EXPECT_EQ(text, "site=" + id + " url=https://shows.example/tv\nprobe={\"video\":false}\nblocker=not loaded on=true\n"
                    "state=done\n");
    EXPECT_EQ(fs::status(report).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(CustomChannels::all(*prefs).empty());
    EXPECT_EQ(state.active.get()->id, id);
    EXPECT_EQ(state.active.get()->name, "shows.example");
    // The presence took the site into the home order.
    EXPECT_EQ(presence.order->back(), id);
}

TEST_F(AddSiteRun, WithoutAPageOnScreenTheSiteStaysAndNothingIsWritten) {
    ChannelState state({{"ORLEN_VERIFY_ADDSITE", "https://kept.example/"}}, *prefs, &presence, timing);
    state.pageProbe = [](const std::string&, ChannelState::ProbeResult) { return false; };
    MainQueue::runFor(0.5);
    EXPECT_FALSE(fs::exists(report));
    auto sites = CustomChannels::all(*prefs);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].startURL, "https://kept.example/");
}

TEST_F(AddSiteRun, AnAddressWithoutAHostDoesNothing) {
    ChannelState state({{"ORLEN_VERIFY_ADDSITE", "https://"}}, *prefs, &presence, timing);
    MainQueue::runFor(0.3);
    EXPECT_TRUE(CustomChannels::all(*prefs).empty());
    EXPECT_FALSE(state.active.get());
}

TEST(ChannelState, ProbeErrorsReadAsErr) {
    Channel c = *ChannelCatalog::channel("tubi");
    EXPECT_EQ(ChannelState::addSiteReport(c, std::nullopt, "ReferenceError", "2 lists ready", false),
              "site=tubi url=https://tubitv.com/\nprobe=ERR ReferenceError\nblocker=2 lists ready on=false\nstate=done\n");
    EXPECT_NE(ChannelState::addSiteReport(c, std::nullopt, "", "failed", true).find("\nprobe=ERR \nblocker=failed on=true\n"),
              std::string::npos);
}

}  // namespace
}  // namespace orlen
