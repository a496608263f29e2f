/*
 * Checks which surface the program starts on, how moving between channels turns into usage spans,
 * and how the add-site run adds a site, probes its page and reports. Work that is deferred runs on
 * the main queue, so the tests pump it with runUntil before looking at results. The add-site tests
 * pass in a probe function that answers in place of a real page, and they use short timings to
 * finish quickly.
 */
#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelOpenSpans.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Channels/ChannelAddSite.hpp"
#include "Channels/ChannelBlocker.hpp"
#include "Platform/AtomicFile.hpp"
#include "ChannelTestSupport.hpp"
#include "support/Waits.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

TEST(ChannelState, FirstSurfaceComesFromTheVariableThenThePreference) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> preference;
        bool channels;
    };
    // The variable wins over the preference whenever it is set, even when empty. Any present value
    // other than "channels" means the library, and when both are absent the channels come first.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},      {std::nullopt, "channels", true},
        {std::nullopt, "library", false},        {std::nullopt, "", false},
        {"channels", "library", true},           {"library", "channels", false},
        {"library", std::nullopt, false},        {"", std::nullopt, false},
    };
    for (auto& c : cases) {
        EnvMap env;
        // An absent variable is left out of the map entirely, since an empty value is a different
        // case.
        if (c.variable) env[ChannelModelVerify::surfaceVariable] = *c.variable;
        EXPECT_EQ(ChannelState::startsOnChannels(ChannelModelVerify::read(env).surface, c.preference), c.channels)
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
    ChannelState state(std::string("library"), *prefs);
    // Records the calls in order instead of measuring time. It is declared before the timing
    // object that refers to it, so it is destroyed after it.
    struct Spans : UsageSpans {
        std::vector<std::string> usage;
        void start(const std::string& e) override { usage.push_back("start " + e); }
        void stop(const std::string& e) override { usage.push_back("stop " + e); }
    } spans;
    ChannelOpenSpans timing(state, spans);
    std::vector<std::string>& usage = spans.usage;
    int homes = 0;
    state.wentHome.connect([&] { ++homes; });
    Channel netflix = *test::builtinChannel("netflix");
    Channel youtube = *test::builtinChannel("youtube");

    state.home();  // on the library surface: stays there
    EXPECT_FALSE(state.showingChannels.get());
    EXPECT_FALSE(state.active.get());
    // home() merely queues the signal, so the count is still 0 here and becomes 1 once the main
    // queue has run.
    EXPECT_EQ(homes, 0) << "the pool hand-off runs after home() returns";
    EXPECT_TRUE(MainQueue::runUntil([&] { return homes == 1; }, test::waitCeiling));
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
    // The first start is netflix and the second is youtube: changing channels directly starts
    // again without a stop. showHistory() gives the first stop, reopening netflix the third start,
    // and home() the last stop. Opening netflix twice and the early home() add nothing.
    EXPECT_EQ(usage, (std::vector<std::string>{"start channel-open", "start channel-open", "stop channel-open",
                                                "start channel-open", "stop channel-open"}));
}

class AddSiteRun : public ::testing::Test {
protected:
    // The members below refer to these preferences, so they must stay declared first: members are
    // built in this order and destroyed in reverse.
    std::unique_ptr<Defaults> prefs = test::freshDefaults();
    ChannelPresence presence{*prefs, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()}};
    ChannelBlocker blocker{test::freshFolder("rules"), test::freshFolder("filters")};
    fs::path report = test::freshFolder("addsite") / "orlen-addsite.txt";
    // The two delays are fractions of a second, to keep the tests short while the steps still run
    // through the main queue.
    ChannelAddSite::Timing timing{0.05, 0.1, report.string()};
    ChannelState state{{}, *prefs};

    std::unique_ptr<ChannelAddSite> run(const std::string& raw, ChannelAddSite::Probe probe) {
        return std::make_unique<ChannelAddSite>(raw, state, presence, *prefs, blocker, std::move(probe), timing);
    }
};

TEST_F(AddSiteRun, ReportsTheProbeAndRemovesTheSite) {
    std::string script;
    // The address has spaces around it and no scheme; the report below shows it trimmed and
    // completed with https.
    auto check = run(" shows.example/tv ", [&](const std::string& s, ChannelAddSite::ProbeResult done) {
        script = s;
        // The answer is delivered before the probe returns, so the run must cope with a callback
        // that arrives at once. Returning true says that a page took the script.
        done(std::string("{\"video\":false}"), "");
        return true;
    });
    ASSERT_TRUE(MainQueue::runUntil([&] { return fs::exists(report); }, test::waitCeiling));
    EXPECT_EQ(script, "window.__orlenProbe()");
    auto text = *AtomicFile::read(report);
    ASSERT_EQ(text.rfind("site=site-", 0), 0u) << text;
    // The prefix "site=" is 5 characters long, and the id is "site-" plus 8 more, 13 in all. The
    // id is cut from the text because it is not known beforehand.
    std::string id = text.substr(5, 13);
    EXPECT_EQ(text, "site=" + id + " url=https://shows.example/tv\nprobe={\"video\":false}\nblocker=not loaded on=true\n"
                    "state=done\n");
    // Exactly read and write for the owner, nothing for group or others.
    EXPECT_EQ(fs::status(report).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(CustomChannels::all(*prefs).empty());
    // The site is already gone from the store, but the state keeps its own channel value, so id
    // and name can still be read.
    EXPECT_EQ(state.active.get()->id, id);
    EXPECT_EQ(state.active.get()->name, "shows.example");
    // The presence took the site into the home order.
    EXPECT_EQ(presence.order->back(), id);
}

TEST_F(AddSiteRun, WithoutAPageOnScreenTheSiteStaysAndNothingIsWritten) {
    bool probed = false;
    auto check = run("https://kept.example/", [&](const std::string&, ChannelAddSite::ProbeResult) {
        probed = true;
        // Returning false says there is no page to ask. The run then ends without a report, and
        // the site it added is kept.
        return false;
    });
    ASSERT_TRUE(MainQueue::runUntil([&] { return probed; }, test::waitCeiling));
    EXPECT_FALSE(fs::exists(report));
    auto sites = CustomChannels::all(*prefs);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].startURL, "https://kept.example/");
}

TEST_F(AddSiteRun, AnAddressWithoutAHostDoesNothing) {
    bool probed = false;
    // The assignment yields true, so one expression both notes the call and returns the answer.
    auto check = run("https://", [&](const std::string&, ChannelAddSite::ProbeResult) { return probed = true; });
    // Well past the add and probe times of a run that started.
    EXPECT_FALSE(MainQueue::runUntil([&] { return probed; }, 0.5));
    EXPECT_FALSE(probed);
    EXPECT_TRUE(CustomChannels::all(*prefs).empty());
    EXPECT_FALSE(state.active.get());
}

TEST(ChannelState, ProbeErrorsReadAsErr) {
    Channel c = *test::builtinChannel("tubi");
    // Without a result the probe line reads ERR followed by the error text, and the last argument
    // becomes the on= value.
    EXPECT_EQ(ChannelAddSite::report(c, std::nullopt, "ReferenceError", "2 lists ready", false),
              "site=tubi url=https://tubitv.com/\nprobe=ERR ReferenceError\nblocker=2 lists ready on=false\nstate=done\n");
    // An empty error text still leaves the space after ERR, so the line keeps its shape.
    EXPECT_NE(ChannelAddSite::report(c, std::nullopt, "", "failed", true).find("\nprobe=ERR \nblocker=failed on=true\n"),
              std::string::npos);
}

}  // namespace
}  // namespace orlen
