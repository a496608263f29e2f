/*
 * Checks how a page's report turns into history: tidying the title, refusing what is no title,
 * keeping one entry per channel and title, the limits, and loading and saving "recent.json". Most
 * tests build a History, send reports through its `note`, and compare the list in memory, the file
 * on disk and what Up Next was told. Loading is tested by putting a file in place and calling
 * `reopen`, which builds a new RecentlyWatched over the same path, so the file has to be written
 * before that call. The clock moves only by `advance`, so stored times can be compared as exact
 * numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/AtomicFile.hpp"
#include "Watching/WatchingSettings.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"

#include "UpNext/UpNextStore.hpp"
#include "Watching/RecentText.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "WatchingSelftest/RecentlyWatchedSelftest.hpp"
#include "Watching/WatchNotes.hpp"
#include "WatchingVerify/WatchingVerify.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using Json = nlohmann::json;

namespace {

// Sets only the id, which entries are stored under, and the name, which the tidying compares title
// pieces with; the other fields keep their defaults.
Channel channel(const std::string& id, const std::string& name) {
    Channel c;
    c.id = id;
    c.name = name;
    return c;
}

// One noteWatch call as plain values. The defaulted equality lets a test compare the whole list at
// once, which also checks the number and order of the calls.
struct Watch {
    std::string channelID, cleanTitle, rawTitle, url;
    bool operator==(const Watch&) const = default;
};

// Keeps the calls in the order they arrive, with the tidied title beside the raw one, so a test
// can see that both are handed on.
class RecordingUpNext final : public UpNextStore {
public:
    void noteWatch(const Channel& channel, const std::string& cleanTitle, const std::string& rawTitle,
                   const std::string& url) override {
        watches.push_back({channel.id, cleanTitle, rawTitle, url});
    }
    std::vector<Watch> watches;
};

// A history over "recent.json" in a fresh folder, a clock that moves only when
// told, preferences in memory and an Up Next that records what it is told;
// `note` takes a page's report the way the application's pages hand it on.
struct History {
    // The order of these members matters: the file path and the preferences are built from the
    // folder, and the history and the notes are handed the ones above them. Destruction runs the
    // other way, so the notes go first and the folder path last.
    std::filesystem::path folder = test::freshFolder("recent");
    std::filesystem::path file = folder / "recent.json";
    // Seconds since 1970. The file counts from 2001, so an entry noted at this moment is stored as
    // 1,800,000,000 - 978,307,200 = 821,692,800.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'800'000'000.0);
    Defaults prefs{"recent-prefs", folder, Defaults::Mode::Memory};
    RecordingUpNext upNext;
    std::unique_ptr<RecentlyWatched> recent;
    std::unique_ptr<WatchNotes> notes;

    // The first opening goes through `reopen` too, so a test that opens again takes the same path;
    // at this point the fresh folder holds no file.
    explicit History(bool fixtures = false) { reopen(fixtures); }
    void reopen(bool fixtures = false) {
        // The notes were built over the old history, so they go before it is replaced.
        notes.reset();
        // The new history is built, and so has read the file, before the assignment destroys the
        // old one.
        recent = std::make_unique<RecentlyWatched>(
            clock, RecentlyWatched::Setup{.file = file, .fixtures = fixtures, .defaults = &prefs});
        notes = std::make_unique<WatchNotes>(*recent, upNext);
    }
    void note(const Channel& channel, const std::string& title, const std::string& url) {
        notes->note(channel, title, url);
    }
    // Mind the two spellings: `h->items()` asks RecentlyWatched and gives the list cut to the
    // preference, while `h.items()` gives the whole history.
    RecentlyWatched* operator->() { return recent.get(); }
    const std::vector<RecentItem>& items() { return recent->history.get(); }
    // An absent file gives a null value, which is not equal to an empty array. A test that expects
    // `[]` therefore also proves that the file was written.
    Json stored() {
        auto bytes = AtomicFile::read(file);
        return bytes ? Json::parse(*bytes) : Json();
    }
};

const Channel netflix = channel("netflix", "Netflix");
// The id and the name differ here, so a title piece with "Max" in it can match the name without
// matching the id.
const Channel max = channel("hbomax", "Max");
const Channel youtube = channel("youtube", "YouTube");

}  // namespace

TEST(RecentlyWatched, CleanKeepsTheShowTitle) {
    // The application's own self-test hands back a list of strings, and an empty list is the pass.
    EXPECT_EQ(RecentlyWatchedSelftest::selftest(), std::vector<std::string>{});
    struct Case {
        std::string title;
        Channel channel;
        std::string expected;
    };
    // Several cases use the YouTube channel with another service's name, as in "Netflixing -
    // Tubi": the piece "Tubi" goes although it is not the channel's own name, so known services
    // are noise on other channels too.
    const Case cases[] = {
        {"Stranger Things - Netflix", netflix, "Stranger Things"},
        // The service piece goes at the bar, then "watch " whatever its case.
        {"Watch The Crown | Netflix", netflix, "The Crown"},
        // Both pieces hold the channel's name: nothing is left.
        {"Mad Max: Fury Road - Max", max, ""},
        // The hyphen drops the service; the em dash split finds no noise and rejoins.
        {"Show \u2014 Season 2 - Prime Video", youtube, "Show \u2014 Season 2"},
        {"Dark \u2013 Netflix", netflix, "Dark"},
        {"Dark \u2022 Netflix Official Site", netflix, "Dark"},
        // An empty piece is kept and joined; only the two ends are trimmed.
        {"Dark -  - Netflix", netflix, "Dark -"},
        {"  - Dark", youtube, "- Dark"},
        {"Part A - Part B | peacock", youtube, "Part A - Part B"},
        // Service names are whole pieces; inside a title they stay.
        {"Netflixing - Tubi", youtube, "Netflixing"},
        {"The Max Factor", youtube, "The Max Factor"},
        {"\n\t WATCHMEN \u00a0", netflix, "WATCHMEN"},
        {"watch me - YouTube", youtube, "me"},
        {"", netflix, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RecentlyWatched::clean(c.title, c.channel), c.expected) << c.title;
    // A channel without a name marks no piece as noise.
    EXPECT_EQ(RecentlyWatched::clean("A - B", channel("x", "")), "A - B");
}

TEST(RecentlyWatched, NoteRefusesWhatIsNoTitleOrHasNoAddress) {
    History h;
    struct Case {
        Channel channel;
        std::string title, url;
    };
    // Length is counted in letters as a reader sees them: "e" with U+0301 is two code points but
    // one letter, so it is refused just like "X".
    const Case refused[] = {
        {netflix, "X - Netflix", "https://www.netflix.com/watch/1"},   // one character left
        {max, "Mad Max: Fury Road - Max", "https://max.com/1"},         // nothing left
        {netflix, "\u00e9 ", "https://www.netflix.com/watch/1"},         // one accented letter
        {netflix, "e\u0301", "https://www.netflix.com/watch/1"},         // one letter with a combining accent
        {netflix, "The Crown", ""},                                       // no address
    };
    for (const Case& c : refused) h.note(c.channel, c.title, c.url);
    EXPECT_TRUE(h.items().empty());
    EXPECT_TRUE(h.upNext.watches.empty());
    // A refused note does not even leave an empty list on disk, and neither does opening a history
    // that has no file.
    EXPECT_FALSE(std::filesystem::exists(h.file));
}

TEST(RecentlyWatched, NoteTellsUpNextAndStoresTheCleanedEntryFirst) {
    History h;
    h.note(netflix, "Watch The Crown | Netflix", "https://www.netflix.com/watch/80025678");
    // The half second shows that fractions survive storing; 821,692,860.5 is exact in a double, so
    // the comparisons below need no tolerance.
    h.clock->advance(60.5);
    h.note(youtube, "Cooking - YouTube", "https://www.youtube.com/watch?v=abc");
    // Up Next hears the reports in the order they came, The Crown first, while the history puts
    // the newest first.
    EXPECT_EQ(h.upNext.watches,
              (std::vector<Watch>{
                  {"netflix", "The Crown", "Watch The Crown | Netflix", "https://www.netflix.com/watch/80025678"},
                  {"youtube", "Cooking", "Cooking - YouTube", "https://www.youtube.com/watch?v=abc"}}));
    ASSERT_EQ(h.items().size(), 2u);
    EXPECT_EQ(h.items()[0], (RecentItem{"youtube", "Cooking", "https://www.youtube.com/watch?v=abc", 1'800'000'060.5}));
    // The id is the channel's id, a bar and the title in lower case; it is what `remove` takes.
    EXPECT_EQ(h.items()[0].id(), "youtube|cooking");
    // The file: newest first, "at" counted in seconds from 2001, "/" written as "\/".
    const std::string bytes = *AtomicFile::read(h.file);
    // Searched in the raw bytes, because parsing turns "\/" back into "/" and would hide the
    // difference.
    EXPECT_NE(bytes.find("https:\\/\\/www.youtube.com"), std::string::npos) << bytes;
    const Json expected = Json::array({
        {{"channelID", "youtube"}, {"title", "Cooking"}, {"url", "https://www.youtube.com/watch?v=abc"},
         {"at", 1'800'000'060.5 - 978'307'200.0}},
        {{"channelID", "netflix"}, {"title", "The Crown"}, {"url", "https://www.netflix.com/watch/80025678"},
         {"at", 1'800'000'000.0 - 978'307'200.0}},
    });
    EXPECT_EQ(h.stored(), expected);
    // Read back as written.
    const auto before = h.items();
    // `before` is a copy, so it stays valid when `reopen` throws the old history away.
    h.reopen();
    EXPECT_EQ(h.items(), before);
}

// Four notes give three entries: the last is tidied to "the office", whose id "netflix|the office"
// is that of the first, so it takes that entry's place.
TEST(RecentlyWatched, OneEntryPerChannelAndTitleWhateverTheCase) {
    History h;
    h.note(netflix, "The Office", "https://n/1");
    h.note(youtube, "The Office", "https://y/1");
    h.note(netflix, "Dark", "https://n/2");
    h.clock->advance(100);
    h.note(netflix, "the office - Netflix", "https://n/3");
    ASSERT_EQ(h.items().size(), 3u);
    // Moved to the front with the new time, address and letter case.
    EXPECT_EQ(h.items()[0], (RecentItem{"netflix", "the office", "https://n/3", 1'800'000'100.0}));
    // The entries that did not match keep their order behind the moved one.
    EXPECT_EQ(h.items()[1].title, "Dark");
    EXPECT_EQ(h.items()[2].channelID, "youtube") << "the same title on another channel is its own entry";
    EXPECT_EQ(h.stored().size(), 3u);
}

TEST(RecentlyWatched, TheNewestTwoHundredAreKept) {
    History h;
    for (int i = 1; i <= 200; ++i) {
        h.note(netflix, "Show " + std::to_string(i), "https://n/" + std::to_string(i));
        h.clock->advance(1);
    }
    // Exactly 200 is within the limit, so "Show 1" is still there.
    ASSERT_EQ(h.items().size(), 200u);
    EXPECT_EQ(h.items().back().title, "Show 1");
    // The 201st pushes the oldest out.
    h.note(netflix, "Show 201", "https://n/201");
    ASSERT_EQ(h.items().size(), 200u);
    EXPECT_EQ(h.items().front().title, "Show 201");
    EXPECT_EQ(h.items().back().title, "Show 2");
    // Noting one of them again moves it and keeps 200.
    h.note(netflix, "Show 100", "https://n/100b");
    // The old copy has to go before the list is cut. Cutting 201 entries first would lose "Show
    // 2", and removing the old "Show 100" afterwards would leave 199.
    ASSERT_EQ(h.items().size(), 200u);
    EXPECT_EQ(h.items().front().url, "https://n/100b");
    EXPECT_EQ(h.items().back().title, "Show 2");
    EXPECT_EQ(h.stored().size(), 200u);
}

TEST(RecentlyWatched, LongTitlesAndAddressesAreCut) {
    History h;
    std::string longTitle;
    // Each letter takes three bytes, one for "e" and two for the accent, so the title is 1,050
    // bytes and 700 code points long.
    for (int i = 0; i < 350; ++i) longTitle += "e\u0301";  // 350 letters of two code points each
    const std::string longURL = "https://n/" + std::string(5000, 'a');
    h.note(netflix, longTitle + " - Netflix", longURL);
    ASSERT_EQ(h.items().size(), 1u);
    const RecentItem& item = h.items()[0];
    EXPECT_EQ(RecentText::characters(item.title), RecentlyWatched::kTitleLimit);
    // 300 letters of three bytes are 900 bytes. A limit counted in code points would have kept 150
    // letters.
    EXPECT_EQ(item.title, longTitle.substr(0, 300 * 3)) << "cut between letters, never inside one";
    EXPECT_EQ(item.url, longURL.substr(0, RecentlyWatched::kURLLimit));
    ASSERT_EQ(h.upNext.watches.size(), 1u);
    // Up Next is given the title after the cut, the same text the history stores.
    EXPECT_EQ(h.upNext.watches[0].cleanTitle, item.title);
    EXPECT_EQ(h.stored()[0]["title"], item.title);
}

TEST(RecentlyWatched, ItemsFollowTheCapPreference) {
    History h;
    for (int i = 1; i <= 7; ++i) h.note(netflix, "Show " + std::to_string(i), "https://n/" + std::to_string(i));
    struct Case {
        std::optional<Json> cap;
        std::size_t expected;
    };
    // Zero, a negative number and a number written as text count as no preference and give five.
    // Twelve is accepted, but only seven entries exist.
    const Case cases[] = {
        {std::nullopt, 5}, {Json(0), 5}, {Json(-3), 5}, {Json(12), 7}, {Json(3), 3}, {Json("12"), 5}, {Json(1), 1},
    };
    for (const Case& c : cases) {
        if (c.cap)
            h.prefs.set(WatchingSettings::recentCap.key(), *c.cap);
        else
            h.prefs.remove(WatchingSettings::recentCap.key());
        // The preference is read at the time of the call: no reopening is needed between the
        // cases.
        const auto items = h->items();
        ASSERT_EQ(items.size(), c.expected) << (c.cap ? c.cap->dump() : "absent");
        // The cut takes from the old end, so the newest entry stays first for each cap.
        EXPECT_EQ(items.front().title, "Show 7");
    }
}

TEST(RecentlyWatched, UpNextReadsTheTidyingAndTheCappedTitles) {
    History h;
    for (int i = 1; i <= 3; ++i) h.note(netflix, "Show " + std::to_string(i) + " | Netflix", "https://n/" + std::to_string(i));
    h.prefs.set(WatchingSettings::recentCap.key(), Json(2));
    // Used through the interface that Up Next sees, where the titles follow the same cap: of Show
    // 3, 2 and 1 the first two remain.
    const WatchedTitles& titles = *h.recent;
    EXPECT_EQ(titles.recentTitles(), (std::vector<WatchedTitles::Entry>{{"netflix", "Show 3"}, {"netflix", "Show 2"}}));
    EXPECT_EQ(titles.cleanTitle("Watch Dark - Netflix", netflix), "Dark");
}

TEST(RecentlyWatched, RemoveAndClearAlwaysRewriteTheFile) {
    History h;
    h.note(netflix, "Dark", "https://n/1");
    h.note(youtube, "Dark", "https://y/1");
    h.note(netflix, "Ozark", "https://n/2");
    // The id names the channel as well, so the YouTube entry with the same title stays.
    h->remove("netflix|dark");
    ASSERT_EQ(h.items().size(), 2u);
    EXPECT_EQ(h.items()[0].title, "Ozark");
    EXPECT_EQ(h.items()[1].channelID, "youtube");
    EXPECT_EQ(h.stored().size(), 2u);
    // An id that matches nothing still writes the file.
    std::filesystem::remove(h.file);
    // The file was deleted just before, so one that exists afterwards can only come from this
    // call.
    h->remove("netflix|nothing");
    EXPECT_EQ(h.stored().size(), 2u);
    h->clear();
    EXPECT_TRUE(h.items().empty());
    EXPECT_EQ(h.stored(), Json::array());
    std::filesystem::remove(h.file);
    h->remove("netflix|dark");
    EXPECT_EQ(h.stored(), Json::array()) << "an empty history is written too";
}

TEST(RecentlyWatched, AStoredHistoryIsTakenAsItIs) {
    History h;
    // Oldest first, a repeated id, an extra key and an integer time: all kept.
    const Json stored = Json::array({
        {{"channelID", "netflix"}, {"title", "Dark"}, {"url", "https://n/1"}, {"at", 100}, {"extra", true}},
        {{"channelID", "netflix"}, {"title", "dark"}, {"url", "https://n/2"}, {"at", 200.25}},
    });
    // A true result from `write` means that it failed, hence ASSERT_FALSE.
    ASSERT_FALSE(AtomicFile::write(h.file, stored.dump()));
    h.reopen();
    // Loading adds 978,307,200 to each time, so 100 becomes 978,307,300, and it neither sorts the
    // entries nor merges the two that share an id.
    EXPECT_EQ(h.items(), (std::vector<RecentItem>{{"netflix", "Dark", "https://n/1", 978'307'300.0},
                                                  {"netflix", "dark", "https://n/2", 978'307'400.25}}));
    EXPECT_FALSE(std::filesystem::exists(h.folder / "refused-recent.json"));
}

TEST(RecentlyWatched, AnUnreadableHistoryIsSetAsideBeforeTheNextSave) {
    // One bad entry refuses the whole file: a missing time, a time as text, a number for the
    // channel, an object where the list should be, a list cut short, and bytes that are no JSON.
    const std::string unreadable[] = {
        R"([{"channelID":"netflix","title":"Dark","url":"https://n/1"}])",   // no "at"
        R"([{"channelID":"netflix","title":"Dark","url":"https://n/1","at":"100"}])",
        R"([{"channelID":7,"title":"Dark","url":"https://n/1","at":1}])",
        R"({"channelID":"netflix","title":"Dark","url":"https://n/1","at":1})",
        R"([{"channelID":"netflix","title":"Dark","url":"https://n/1","at":1},)",
        "\xff\xfe not json",
    };
    for (const std::string& bytes : unreadable) {
        History h;
        ASSERT_FALSE(AtomicFile::write(h.file, bytes));
        h.reopen();
        EXPECT_TRUE(h.items().empty()) << bytes;
        // The file is moved, not copied: the old path is free and the bytes are unchanged under
        // the new name, so the next save cannot write over them.
        EXPECT_FALSE(std::filesystem::exists(h.file)) << bytes;
        EXPECT_EQ(AtomicFile::read(h.folder / "refused-recent.json"), bytes);
        // The next note writes a one-entry list and leaves the set-aside file alone.
        h.note(netflix, "Ozark", "https://n/2");
        EXPECT_EQ(h.stored().size(), 1u) << bytes;
        EXPECT_EQ(AtomicFile::read(h.folder / "refused-recent.json"), bytes);
    }
}

TEST(RecentlyWatched, FixturesShowNineSamplesAndNeverTouchTheFile) {
    History h;
    const std::string user = R"([{"channelID":"netflix","title":"Mine","url":"https://n/1","at":1}])";
    ASSERT_FALSE(AtomicFile::write(h.file, user));
    // The switch to fixtures comes after the user's file is in place, so a load or a save that
    // ignored the switch would show up below.
    h.reopen(true);
    EXPECT_TRUE(h->fixtures());
    const char* channels[] = {"youtube", "disneyplus", "hbomax", "primevideo", "netflix",
                              "youtube", "disneyplus", "hbomax", "primevideo"};
    ASSERT_EQ(h.items().size(), 9u);
    for (int i = 1; i <= 9; ++i) {
        const RecentItem& item = h.items()[i - 1];
        EXPECT_EQ(item.channelID, channels[i - 1]);
        EXPECT_EQ(item.title, "TEST: Sample show " + std::to_string(i));
        EXPECT_TRUE(item.url.ends_with("/" + std::to_string(i))) << item.url;
        // Samples lie five hours (18,000 seconds) apart: the first is five hours old and the ninth
        // forty-five.
        EXPECT_DOUBLE_EQ(item.at, 1'800'000'000.0 - 18'000.0 * i);
    }
    // Notes, removals and clears change the list in memory only; Up Next still hears.
    h.note(netflix, "Ozark", "https://n/2");
    EXPECT_EQ(h.items().size(), 10u);
    EXPECT_EQ(h.upNext.watches.size(), 1u);
    h->remove(h.items()[1].id());
    h->clear();
    EXPECT_TRUE(h.items().empty());
    // Compared byte for byte, so even a rewrite with the same content but other spacing would
    // fail.
    EXPECT_EQ(AtomicFile::read(h.file), user);
    EXPECT_FALSE(std::filesystem::exists(h.folder / "refused-recent.json"));
}

TEST(RecentlyWatched, TheStandardSetupReadsTheVariableExactly) {
    const std::filesystem::path support = test::freshFolder("recent-standard");
    Defaults prefs{"recent-standard", support, Defaults::Mode::Memory};
    const struct {
        const char* value;
        bool fixtures;
    } cases[] = {{"1", true}, {"0", false}, {"yes", false}, {" 1", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // The variables come in as a map, so the process's own environment plays no part, and the
        // other variable shows that its "1" is not mistaken for this one.
        EnvMap environment{{"ORLEN_OTHER", "1"}};
        // A null value leaves the variable out altogether, which is a different case from setting
        // it to "0".
        if (c.value) environment[WatchingVerify::recentVariable] = c.value;
        const auto setup =
            RecentlyWatched::Setup::standard(prefs, WatchingVerify::read(environment).recentFixtures, support);
        EXPECT_EQ(setup.fixtures, c.fixtures) << (c.value ? c.value : "unset");
        EXPECT_EQ(setup.file, support / "recent.json");
        EXPECT_EQ(setup.defaults, &prefs);
    }
}
