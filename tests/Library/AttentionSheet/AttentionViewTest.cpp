// The "Needs your eye" sheet under Xvfb over a real library file and a mesh
// coordinator whose naming engine talks to a fake TMDB: its panels and
// footer, a row's controls and their white-space rule, searches (found,
// nothing, one after another), picks, typed names (stored or refused), a
// library file broken while the sheet is open, the 500-row cap, and the
// colour scheme followed live.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "../../Mesh/NamingFixture.hpp"
#include "Library/AttentionView.hpp"
#include "Library/VisibleRowsBox.hpp"
#include "../LibraryFixture.hpp"
#include "Platform/Appearance.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "support/PatternPNG.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/LoopWaits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::FakeReply;
using Mark = AttentionView::Mark;

// A click and a Return as the toolkit delivers them, at once.
void click(Gtk::Button* button) { g_signal_emit_by_name(button->gobj(), "clicked"); }
void pressReturn(Gtk::Entry* entry) { g_signal_emit_by_name(entry->gobj(), "activate"); }

class AttentionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        n.catalogue.load(json::parse(R"({"films": [
            {"id": 1, "title": "Blade Runner", "year": "1982", "votes": 900, "poster": "/runner.png"}]})")
                             .value());
        n.catalogue.fake.route("/t/p/w500/runner.png", FakeReply{200, {{"Content-Type", "image/png"}}, test::patternPNG()});
        window.set_default_size(AttentionView::width, AttentionView::height);
        qx::QXEnvironment::setAppearance(window, appearance);
    }
    void TearDown() override {
        window.unset_child();
        window.set_visible(false);
    }
    // The coordinator started over `files` in the media folder.
    void start(const std::vector<std::string>& files) {
        n.files(files);
        n.h.make(n.setup());
        ASSERT_TRUE(n.started());
    }
    AttentionView& show() {
        sheet = Gtk::make_managed<AttentionView>(*n.h.mesh);
        window.set_child(*sheet);
        window.set_visible(true);
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 3));
        return *sheet;
    }
    std::string path(const std::string& name) { return (n.media / name).string(); }
    bool idle() {
        return MainQueue::runUntil([&] { return sheet->working().empty(); }, orlen::test::loopWaitCeiling) &&
               test::waitFrames(GTK_WIDGET(window.gobj()), 2);
    }
    void shot(const std::string& name) {
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));
        test::render(*sheet, test::shots() / (name + ".png"));
    }
    // SQL on the library file beside the coordinator's own connection.
    void sql(const std::string& statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((n.h.support / "library.sqlite").c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    test::Naming n;
    FakeAppearance appearance;
    Gtk::Window window;
    AttentionView* sheet = nullptr;
};

TEST_F(AttentionViewTest, PanelsWithoutALibraryAndWithNothingToLookAt) {
    n.h.make(n.setup());
    auto& s = show();  // before any start: no library open
    EXPECT_EQ(s.panelTitle(), "Could not read the library");
    EXPECT_EQ(s.loadFailed(), AttentionView::notOpen);
    EXPECT_EQ(s.countText(), "");
    shot("attention-not-open");
    n.h.mesh->start();
    ASSERT_TRUE(n.h.waitComposedWithSelf());
    s.load();
    EXPECT_EQ(s.panelTitle(), "Nothing needs your eye");
    EXPECT_EQ(s.countText(), "");
    EXPECT_EQ(window.get_default_widget(), static_cast<Gtk::Widget*>(&s.doneButton()));
    shot("attention-empty");
    // Done closes the window.
    bool closed = false;
    auto closing = window.signal_close_request().connect(
        [&] {
            closed = true;
            return true;
        },
        false);
    s.doneButton().activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return closed; }, 30));
    closing.disconnect();
}

TEST_F(AttentionViewTest, ARowsControlsFollowTheTextItHolds) {
    start({"clip.mkv", "song.mp3"});
    auto& s = show();
    ASSERT_EQ(s.rows().size(), 2u);
    EXPECT_EQ(s.countText(), "2 to look at");
    const std::string clip = path("clip.mkv");
    // Unedited: the display title, both buttons on; "Use this name" does nothing.
    EXPECT_EQ(s.entry(clip)->get_text(), "clip");
    EXPECT_TRUE(s.look(clip)->buttonsEnabled);
    s.save(clip);
    EXPECT_TRUE(s.saved().empty());
    EXPECT_TRUE(s.working().empty());
    const auto searches = n.catalogue.count("/3/search");  // the run's own
    struct Case {
        const char* text;
        bool enabled;
    };
    for (const auto& c : {Case{"   \t\u3000", false}, Case{"\n\n", true}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        s.entry(clip)->set_text(c.text);
        EXPECT_EQ(s.findButton(clip)->get_sensitive(), c.enabled);
        EXPECT_EQ(s.saveButton(clip)->get_sensitive(), c.enabled);
        pressReturn(s.entry(clip));  // Return
        s.find(clip);
        s.save(clip);
        EXPECT_FALSE(s.searching());
        EXPECT_TRUE(s.working().empty());
    }
    EXPECT_EQ(n.catalogue.count("/3/search"), searches);
    EXPECT_EQ(s.rows().front().isNamed, false);
    shot("attention-rows");
}

TEST_F(AttentionViewTest, SearchesShowTheirCandidatesOrTheirSentence) {
    start({"clip.mkv", "other.mkv"});
    auto& s = show();
    const std::string clip = path("clip.mkv"), other = path("other.mkv");
    s.entry(clip)->set_text("  Blade  ");
    pressReturn(s.entry(clip));
    EXPECT_EQ(s.look(clip)->mark, Mark::spinner);
    ASSERT_TRUE(idle());
    EXPECT_EQ(n.catalogue.asked("/3/search/movie").back(), "Blade");
    EXPECT_EQ(s.look(clip)->candidates, (std::vector<std::string>{"Blade", "Blade II", "Blade Runner"}));
    s.entry(clip)->set_text("Runner");
    pressReturn(s.entry(clip));
    ASSERT_TRUE(idle());
    auto found = s.look(clip);
    ASSERT_EQ(found->candidates.size(), 1u);
    EXPECT_EQ(found->candidates.front(), "Blade Runner");
    ASSERT_EQ(s.candidateButtons(clip).size(), 1u);
    EXPECT_EQ(s.candidateButtons(clip).front()->get_tooltip_text(), "Use Blade Runner and take its artwork");
    shot("attention-candidates");

    s.entry(clip)->set_text("Qzxv");
    click(s.findButton(clip));
    ASSERT_TRUE(idle());
    EXPECT_EQ(s.look(clip)->line, "Nothing came back for \u201CQzxv\u201D. Try a different wording.");
    EXPECT_TRUE(s.look(clip)->candidates.empty());

    // A, then B before A answers: A's results never show, B's do.
    n.catalogue.delay = 0.4;
    s.entry(clip)->set_text("Nosferatu");
    s.entry(other)->set_text("Runner");
    s.find(clip);
    s.find(other);
    bool aShown = false;
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            aShown = aShown || !s.look(clip)->candidates.empty() || s.look(clip)->line;
            return s.working().empty();
        },
        60));
    EXPECT_FALSE(aShown);
    EXPECT_EQ(s.searching(), other);
    ASSERT_EQ(s.look(other)->candidates.size(), 1u);
    n.catalogue.delay = 0;

    // Without a TMDB key the search says so.
    n.withTMDB = false;
    s.find(clip);
    ASSERT_TRUE(idle());
    EXPECT_EQ(s.look(clip)->line, "Add a TMDB key in Settings and we can search for films.");
}

TEST_F(AttentionViewTest, APickIsTickedOnlyWhenFiledAndTheRowLeavesWithItsArtwork) {
    start({"clip.mkv", "other.mkv"});
    auto& s = show();
    const std::string clip = path("clip.mkv");
    s.entry(clip)->set_text("Runner");
    s.find(clip);
    ASSERT_TRUE(idle());
    ASSERT_EQ(s.candidateButtons(clip).size(), 1u);
    click(s.candidateButtons(clip).front());
    EXPECT_FALSE(s.searching());
    EXPECT_EQ(s.look(clip)->mark, Mark::spinner);
    EXPECT_FALSE(s.saved().contains(clip));  // not before the work
    ASSERT_TRUE(idle());
    EXPECT_TRUE(s.saved().contains(clip));
    // Named and illustrated: gone at the reload; the footer counts one.
    ASSERT_EQ(s.rows().size(), 1u);
    EXPECT_EQ(s.countText(), "1 to look at");
    EXPECT_EQ(n.h.shell.attentionCount, 1);

    // A pick the store does not take gets no tick.
    const std::string other = path("other.mkv");
    s.entry(other)->set_text("Runner");
    s.find(other);
    ASSERT_TRUE(idle());
    sql("CREATE TRIGGER no_writes BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'read-only library'); END;");
    click(s.candidateButtons(other).front());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(s.saved().contains(other));
    EXPECT_EQ(s.look(other)->mark, Mark::none);
}

// A long list shows its first screen at once and makes the rest while the
// main loop idles; a pick or a stored name moves rows without making the
// others again, so what was typed elsewhere stays.
TEST_F(AttentionViewTest, ALongListIsMadeOnceAndKeptInStep) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("clip-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mkv");
    start(names);
    auto& s = show();
    ASSERT_EQ(s.rows().size(), 40u);
    EXPECT_GE(s.madeRows(), 8u);
    ASSERT_TRUE(MainQueue::runUntil([&] { return s.complete(); }, 30));
    auto order = [&] {
        std::vector<std::string> paths;
        for (const auto& r : s.rows()) paths.push_back(r.path);
        return paths;
    };
    EXPECT_EQ(s.shownOrder(), order());

    const std::string first = path("clip-00.mkv"), typed = path("clip-05.mkv"), named = path("clip-02.mkv");
    Gtk::Entry* kept = s.entry(typed);
    kept->set_text("Half typed");
    s.entry(first)->set_text("Runner");
    s.find(first);
    ASSERT_TRUE(idle());
    ASSERT_EQ(s.candidateButtons(first).size(), 1u);
    click(s.candidateButtons(first).front());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(s.saved().contains(first));
    ASSERT_EQ(s.rows().size(), 39u);
    EXPECT_EQ(s.entry(first), nullptr);
    EXPECT_EQ(s.entry(typed), kept);
    EXPECT_EQ(kept->get_text(), "Half typed");
    EXPECT_EQ(s.shownOrder(), order());

    // A stored name moves its row among the named ones at the end.
    s.entry(named)->set_text("Our Holiday");
    click(s.saveButton(named));
    ASSERT_TRUE(idle());
    EXPECT_EQ(s.rows().back().path, named);
    EXPECT_EQ(s.shownOrder(), order());
    EXPECT_EQ(s.entry(typed), kept);
    EXPECT_EQ(s.madeRows(), 39u);
}

// Only the rows showing through the list's view are drawn; moving the focus
// down the list scrolls it, and the rows it reaches are the ones drawn then.
TEST_F(AttentionViewTest, ALongListDrawsOnlyTheRowsInView) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("clip-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mkv");
    start(names);
    auto& s = show();
    ASSERT_TRUE(MainQueue::runUntil([&] { return s.complete(); }, 30));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));
    const std::string first = s.rows().front().path, last = s.rows().back().path;
    auto drawn = s.drawnRows();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), first);
    EXPECT_LT(drawn.size(), 10u);

    ASSERT_TRUE(s.entry(last)->grab_focus());
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            drawn = s.drawnRows();
            return !drawn.empty() && drawn.back() == last;
        },
        orlen::test::loopWaitCeiling));
    EXPECT_NE(drawn.front(), first);
    EXPECT_LT(drawn.size(), 10u);
    shot("attention-scrolled-to-end");
}

// Which rows count as showing: those overlapping the view, or within the
// bleed of its edges.
TEST(AttentionViewRules, RowsInView) {
    const double bleed = VisibleRowsBox::bleed;
    struct Case {
        double top, height;
        bool shows;
    } cases[] = {
        {1000, 100, true},                        // inside the view
        {1000 - 100 - bleed - 1, 100, false},     // above it, past the bleed
        {1000 - 100 - bleed + 1, 100, true},      // above it, within the bleed
        {960, 100, true},                         // across its top edge
        {1400, 100, true},                        // across its bottom edge
        {1500 + bleed - 1, 100, true},            // below it, within the bleed
        {1500 + bleed + 1, 100, false},           // below it, past the bleed
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisibleRowsBox::shows(c.top, c.height, 1000, 500), c.shows) << c.top;
}

TEST_F(AttentionViewTest, UseThisNameStoresTheTitleOrShowsWhyNot) {
    start({"clip.mkv", "holiday.mkv"});
    auto& s = show();
    const std::string holiday = path("holiday.mkv"), clip = path("clip.mkv");
    s.entry(holiday)->set_text(" Our Holiday ");
    click(s.saveButton(holiday));
    // Stored at once: the row reads as named, its controls gone, the spinner on.
    auto named = s.look(holiday);
    EXPECT_FALSE(named->controls);
    EXPECT_EQ(named->mark, Mark::spinner);
    ASSERT_TRUE(idle());
    EXPECT_EQ(s.look(holiday)->mark, Mark::tick);
    const auto* row = [&]() -> const LibraryStore::Attention* {
        for (const auto& r : s.rows())
            if (r.path == holiday) return &r;
        return nullptr;
    }();
    ASSERT_TRUE(row);  // named, still without a picture
    EXPECT_EQ(row->displayTitle, "Our Holiday");
    EXPECT_EQ(row->note, "Named. We looked for a picture under that title and found none.");
    shot("attention-named");

    // A store that refuses the write: its error in the row, no tick, no look-up.
    sql("CREATE TRIGGER no_writes BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'read-only library'); END;");
    auto searches = n.catalogue.count("/3/search");
    s.entry(clip)->set_text("Something");
    s.save(clip);
    auto refused = s.look(clip);
    ASSERT_TRUE(refused->line);
    EXPECT_EQ(refused->line->rfind("sql(\"", 0), 0u) << *refused->line;  // the store's error as shown
    EXPECT_EQ(refused->mark, Mark::none);
    EXPECT_TRUE(refused->controls);
    EXPECT_TRUE(s.working().empty());
    EXPECT_EQ(n.catalogue.count("/3/search"), searches);
    shot("attention-refused");
}

TEST_F(AttentionViewTest, ABrokenLibraryFileKeepsTheRowsAndSaysWhy) {
    start({"clip.mkv"});
    auto& s = show();
    ASSERT_EQ(s.rows().size(), 1u);
    // The store cannot list any more: the panel says why, the rows read before stay counted.
    sql("DROP TABLE items");
    s.load();
    ASSERT_TRUE(s.loadFailed());
    EXPECT_EQ(s.loadFailed()->rfind("sql(\"", 0), 0u) << *s.loadFailed();
    EXPECT_EQ(s.panelTitle(), "Could not read the library");
    EXPECT_EQ(s.countText(), "1 to look at");
    shot("attention-broken");
    // The file overwritten with garbage while open: reading again neither
    // crashes nor removes anything.
    for (const char* name : {"library.sqlite", "library.sqlite-wal", "library.sqlite-shm"}) {
        std::ofstream garbage(n.h.support / name, std::ios::binary | std::ios::in | std::ios::out);
        for (int i = 0; i < 32768; ++i) garbage.put(static_cast<char>(i * 7 + 1));
    }
    s.load();
    EXPECT_TRUE(s.panelTitle());
    EXPECT_EQ(s.countText(), "1 to look at");
    EXPECT_TRUE(std::filesystem::exists(n.h.support / "library.sqlite"));
}

TEST_F(AttentionViewTest, SevenHundredItemsShowTheFirstFiveHundred) {
    {
        auto store = std::move(*LibraryStore::open(n.h.support / "library.sqlite"));
        std::vector<MediaItem> items;
        for (int i = 0; i < 700; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/gone/item-%03d.mkv", i);
            items.push_back(MediaItem{name, MediaKind::video, 100, 1'700'000'000});
        }
        ASSERT_TRUE(store->upsertAll(items));
        // Matched ones (without artwork) come after the untitled ones.
        for (int i = 0; i < 5; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/gone/item-%03d.mkv", i);
            ASSERT_TRUE(store->setManualTitle(name, "Named"));
        }
    }
    n.withTMDB = false;  // the run leaves videos for a film service
    n.h.make(n.setup());
    ASSERT_TRUE(n.started());
    auto& s = show();
    ASSERT_EQ(s.rows().size(), 500u);
    EXPECT_EQ(s.countText(), "500 to look at");
    EXPECT_EQ(s.rows().front().path, "/gone/item-005.mkv");
    EXPECT_FALSE(s.rows().back().isNamed);
}

TEST_F(AttentionViewTest, ThePaletteFollowsTheSchemeLive) {
    start({"clip.mkv"});
    auto& s = show();
    const std::string clip = path("clip.mkv");
    s.entry(clip)->set_text("Typed");
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));
    auto light = test::render(s, test::shots() / "attention-light.png");
    ASSERT_FALSE(light.data.empty());
    EXPECT_TRUE(light.near(5, 5, Palette::light().background));
    appearance.set({.colorScheme = ColorScheme::dark});
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 3));
    EXPECT_TRUE(s.dark());
    auto dark = test::render(s, test::shots() / "attention-dark.png");
    ASSERT_FALSE(dark.data.empty());
    EXPECT_TRUE(dark.near(5, 5, Palette::dark().background));
    EXPECT_EQ(s.entry(clip)->get_text(), "Typed");  // what was typed stays
}

TEST(AttentionViewRules, ConfidenceFigures) {
    struct Case {
        std::optional<std::int64_t> confidence;
        std::optional<std::string> shown;
    };
    for (const auto& c : {Case{89, "89%"}, Case{90, std::nullopt}, Case{100, std::nullopt}, Case{std::nullopt, std::nullopt},
                          Case{0, "0%"}}) {
        Enricher::Candidate candidate;
        candidate.confidence = c.confidence;
        EXPECT_EQ(AttentionView::confidenceText(candidate), c.shown);
    }
}

}  // namespace
}  // namespace orlen
