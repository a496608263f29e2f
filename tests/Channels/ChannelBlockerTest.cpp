/*
 * Drives the blocker through compiling, reusing, failing and replacing its rule lists, and judges
 * it by its status, its run count and the lines it logs. Each test writes list files into a rules
 * folder, calls apply with a content manager and then spins the main loop until loading ends,
 * because the results arrive asynchronously. The rules and filter folders belong to the fixture,
 * so a second blocker built on the same pair plays the part of the next launch. Installed lists
 * are also checked as plain JSON, and the identifiers are checked directly, without a store.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ChannelTestSupport.hpp"
#include "Channels/ChannelBlocker.hpp"
#include "Channels/ResourceFolder.hpp"
#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

// The identifiers the filter store holds.
std::vector<std::string> storedIdentifiers(WebKitUserContentFilterStore* store) {
    std::vector<std::string> out;
    bool done = false;
    // A lambda that captures nothing can be passed as a C callback, so the result and the flag
    // travel through the user data pointer instead.
    struct Ctx {
        std::vector<std::string>* out;
        bool* done;
    } ctx{&out, &done};
    webkit_user_content_filter_store_fetch_identifiers(
        store, nullptr,
        [](GObject* s, GAsyncResult* r, gpointer data) {
            auto* c = static_cast<Ctx*>(data);
            gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(WEBKIT_USER_CONTENT_FILTER_STORE(s), r);
            // The array ends with a null pointer and is itself null when the fetch fails, so
            // failure leaves the list empty; g_strfreev accepts null as well.
            for (gchar** p = ids; p && *p; ++p) c->out->push_back(*p);
            g_strfreev(ids);
            *c->done = true;
        },
        &ctx);
    EXPECT_TRUE(MainQueue::runUntil([&] { return done; }, 30));
    // Sorted so that callers can compare with a fixed list, whatever order the store reports.
    std::sort(out.begin(), out.end());
    return out;
}

// GoogleTest builds a new fixture for each test, so the folders are requested anew and the log
// catcher starts over every time.
class ChannelBlockerTest : public ::testing::Test {
protected:
    fs::path rules = test::freshFolder("rules");
    fs::path store = test::freshFolder("filters");
    test::LogCatcher log;

    void ship(const std::string& name, const std::string& text) { ASSERT_FALSE(AtomicFile::write(rules / (name + ".json"), text)); }
    // Copies the installed lists into the test's own rules folder, so the blocker works on the
    // real rules but reads them from a folder the test controls.
    void shipProjectLists() {
        for (auto name : {"ads", "trackers"}) ship(name, *AtomicFile::read(ResourceFolder::rules() / (std::string(name) + ".json")));
    }
    static GObjectRef<WebKitUserContentManager> manager() {
        return GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    }
    // True once no run is under way, at once if none was started; false if the ceiling passes
    // first. It says nothing about success, so the tests check status() afterwards.
    static bool finished(ChannelBlocker& b) {
        return MainQueue::runUntil([&] { return !b.loading(); }, test::loopWaitCeiling);
    }
};

// WebKit's filter compiler accepts no '|' in a url-filter, and such a rule makes the whole list
// fail, as the "a|b" list further down shows. An empty array is refused too, since the loop would
// then check nothing.
TEST_F(ChannelBlockerTest, ProjectListsAreInstalledBesideTheProgramAndUseNoDisjunction) {
    for (auto name : {"ads", "trackers"}) {
        auto text = AtomicFile::read(ResourceFolder::rules() / (std::string(name) + ".json"));
        ASSERT_TRUE(text) << ResourceFolder::rules();
        auto rulesJson = json::parse(*text);
        ASSERT_TRUE(rulesJson && rulesJson->is_array() && !rulesJson->empty()) << name;
        for (auto& rule : *rulesJson) {
            ASSERT_TRUE(rule.contains("trigger") && rule.contains("action")) << rule.dump();
            auto filter = rule["trigger"]["url-filter"].get<std::string>();
            EXPECT_EQ(filter.find('|'), std::string::npos) << filter;
        }
    }
}

TEST_F(ChannelBlockerTest, CompilesOnceThenTheNextLaunchUsesTheCachedLists) {
    shipProjectLists();
    {
        ChannelBlocker blocker(rules, store);
        EXPECT_EQ(blocker.status(), "not loaded");
        auto first = manager(), second = manager();
        blocker.apply(first.get(), true);
        blocker.apply(second.get(), true);  // during the same run
        // Still loading right after apply, because completion needs the main loop, which has not
        // run yet.
        EXPECT_TRUE(blocker.loading());
        ASSERT_TRUE(finished(blocker));
        EXPECT_EQ(blocker.status(), "2 lists ready");
        EXPECT_EQ(blocker.runs(), 1);
        EXPECT_EQ(blocker.lists().size(), 2u);
        blocker.apply(manager().get(), true);  // ready: no further run
        EXPECT_EQ(blocker.runs(), 1);
        EXPECT_FALSE(blocker.loading());
    }
    // regex_match must cover the whole line, and each match adds 1, so the total of 2 means one
    // compile for each list.
    std::regex compiled("ORLEN_BLOCK (ads|trackers): compiled in [0-9]+ ms");
    int compiledLines = 0;
    for (auto& l : log.lines) compiledLines += std::regex_match(l, compiled);
    EXPECT_EQ(compiledLines, 2);
    EXPECT_EQ(log.countContaining(": cached"), 0);

    // Drops the first blocker's lines, so that the counts below belong to the second one alone.
    log.lines.clear();
    ChannelBlocker again(rules, store);
    // The temporary manager gives up its reference at the end of this statement, while the run is
    // still going, so the test keeps no page alive for it.
    again.apply(manager().get(), true);
    ASSERT_TRUE(finished(again));
    EXPECT_EQ(again.status(), "2 lists ready");
    EXPECT_EQ(log.count("ORLEN_BLOCK ads: cached"), 1);
    EXPECT_EQ(log.count("ORLEN_BLOCK trackers: cached"), 1);
    EXPECT_EQ(log.countContaining("compiled in"), 0);
}

TEST_F(ChannelBlockerTest, OneMissingListLeavesTheOther) {
    ship("ads", R"([{"trigger":{"url-filter":"ads\\.example"},"action":{"type":"block"}}])");
    ChannelBlocker blocker(rules, store);
    blocker.apply(manager().get(), true);
    ASSERT_TRUE(finished(blocker));
    EXPECT_EQ(blocker.status(), "1 lists ready");
    EXPECT_EQ(log.count("ORLEN_BLOCK trackers: list file missing from the bundle"), 1);
    // One list out of two counts as ready, so another page starts no new run for the missing one.
    blocker.apply(manager().get(), true);
    EXPECT_EQ(blocker.runs(), 1);
}

TEST_F(ChannelBlockerTest, NoListsFailAndTheNextPageTriesAgain) {
    // Valid JSON whose pattern the compiler refuses. With the trackers file absent, both lists
    // fail in the first run, each for its own reason.
    ship("ads", R"([{"trigger":{"url-filter":"a|b"},"action":{"type":"block"}}])");
    ChannelBlocker blocker(rules, store);
    blocker.apply(manager().get(), true);
    ASSERT_TRUE(finished(blocker));
    EXPECT_EQ(blocker.status(), "failed");
    EXPECT_EQ(log.countContaining("ORLEN_BLOCK ads: compile failed after "), 1);
    EXPECT_EQ(log.count("ORLEN_BLOCK trackers: list file missing from the bundle"), 1);

    // Changes the reason for ads from a failed compile to a missing file, so the log can tell the
    // second run from the first. The log is not cleared in between, which is why the trackers line
    // is expected twice.
    fs::remove(rules / "ads.json");
    blocker.apply(manager().get(), true);
    ASSERT_TRUE(finished(blocker));
    EXPECT_EQ(blocker.runs(), 2);
    EXPECT_EQ(blocker.status(), "failed");
    EXPECT_EQ(log.count("ORLEN_BLOCK ads: list file missing from the bundle"), 1);
    EXPECT_EQ(log.count("ORLEN_BLOCK trackers: list file missing from the bundle"), 2);
    EXPECT_TRUE(blocker.lists().empty());

    blocker.apply(manager().get(), false);  // only clears: starts nothing
    EXPECT_EQ(blocker.runs(), 2);
}

TEST_F(ChannelBlockerTest, AnEditedListIsCompiledAnewAndTheOlderOneRemoved) {
    const std::string v1 = R"([{"trigger":{"url-filter":"one\\.example"},"action":{"type":"block"}}])";
    const std::string v2 = R"([{"trigger":{"url-filter":"two\\.example"},"action":{"type":"block"}}])";
    ship("ads", v1);
    // Both lists get the same text on purpose: the digests are equal, and only the name keeps
    // their identifiers apart.
    ship("trackers", v1);
    {
        ChannelBlocker blocker(rules, store);
        blocker.apply(manager().get(), true);
        ASSERT_TRUE(finished(blocker));
    }
    // Only ads changes, so its identifier is new and it must be compiled, while trackers is still
    // found in the store.
    ship("ads", v2);
    ChannelBlocker blocker(rules, store);
    blocker.apply(manager().get(), true);
    ASSERT_TRUE(finished(blocker));
    EXPECT_EQ(log.count("ORLEN_BLOCK trackers: cached"), 1);
    const std::string oldID = ChannelBlocker::identifier("ads", v1);
    // Waited for separately, because finished() only tells that loading has ended, not that the
    // older list has been removed.
    ASSERT_TRUE(MainQueue::runUntil([&] { return log.count("ORLEN_BLOCK ads: removed the older list " + oldID) == 1; }, 30));
    // A second handle on the same folder shows what the store really holds, independent of the
    // blocker's own account.
    auto held = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(store.c_str()));
    auto ids = storedIdentifiers(held.get());
    // Written in sorted order, ads before trackers, to match what storedIdentifiers returns.
    std::vector<std::string> want = {ChannelBlocker::identifier("ads", v2), ChannelBlocker::identifier("trackers", v1)};
    EXPECT_EQ(ids, want);
}

// The identifier carries the first 16 hex digits of the text's SHA-256, so changed text gets a new
// name and an old compiled list is not taken for it.
TEST(ChannelBlockerIdentifier, NamesTheListAndItsDigest) {
    // SHA-256("abc") begins ba7816bf8f01cfea.
    EXPECT_EQ(ChannelBlocker::identifier("ads", "abc"), "orlen-ads-ba7816bf8f01cfea");
    EXPECT_EQ(ChannelBlocker::identifier("trackers", ""), "orlen-trackers-e3b0c44298fc1c14");
}

}  // namespace
}  // namespace orlen
