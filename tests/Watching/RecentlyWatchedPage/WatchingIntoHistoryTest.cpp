#include "webharness/PageTest.hpp"

#include "PageScript/ProbeAsk.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "UpNext/UpNextStore.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "Watching/WatchNotes.hpp"
#include "support/TestEnv.hpp"

using namespace pagetest;

// ctest runs each suite by its name: this folder's page tests are a suite of their own.
using WatchedPageTest = PageTest;

namespace {

class CountingUpNext final : public orlen::UpNextStore {
public:
    void noteWatch(const orlen::Channel&, const std::string& cleanTitle, const std::string&,
                   const std::string&) override {
        titles.push_back(cleanTitle);
    }
    std::vector<std::string> titles;
};

}  // namespace

// A service page whose player sits in a frame of another origin: the
// application finds it by asking the frames and reading the best answer, and
// when it plays, the frame's one "watching" report becomes the tidied top entry
// of "recent.json".
TEST_F(WatchedPageTest, APlayerInAFrameIsFoundAndItsWatchReportHeadsTheHistory) {
    const auto folder = orlen::test::freshFolder("support");
    orlen::Defaults prefs("prefs", folder, orlen::Defaults::Mode::Memory);
    CountingUpNext upNext;
    orlen::RecentlyWatched recent(orlen::Clock::system(), {.file = folder / "recent.json", .defaults = &prefs});
    orlen::WatchNotes notes(recent, upNext);
    orlen::Channel netflix;
    netflix.id = "netflix";
    netflix.name = "Netflix";
    notes.note(netflix, "Dark - Netflix", "https://www.netflix.com/watch/1");

    WebHarness& p = open("/show.html");
    bool found = false;
    const json best = askUntil(p, loaded, found);
    ASSERT_TRUE(found) << best.dump();
    EXPECT_EQ(best["url"], server->urlB("/show-frame.html"));
    EXPECT_EQ(best["paused"], true);
    EXPECT_TRUE(p.messagesOf("watching").empty());

    p.eval("tellPlayer('play')");
    ASSERT_TRUE(p.waitForMessages("watching", 1, 10));
    p.pump(1.0);
    const auto reports = p.messagesOf("watching");
    ASSERT_EQ(reports.size(), 1u);
    // What the channel coordinator hands on from the message.
    notes.note(netflix, reports[0]["title"].get<std::string>(), reports[0]["url"].get<std::string>());

    const auto stored = json::parse(*orlen::AtomicFile::read(folder / "recent.json"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["channelID"], "netflix");
    EXPECT_EQ(stored[0]["title"], "The Crown");
    EXPECT_EQ(stored[0]["url"], server->urlB("/show-frame.html"));
    EXPECT_NEAR(stored[0]["at"].get<double>(),
                orlen::Clock::system()->wall() - orlen::RecentItem::kStoredEpochOffset, 30);
    EXPECT_EQ(stored[1]["title"], "Dark");
    EXPECT_EQ(upNext.titles, (std::vector<std::string>{"Dark", "The Crown"}));
}
