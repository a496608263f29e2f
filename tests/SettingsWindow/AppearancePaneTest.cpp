// The Appearance pane on a display of the program's own, over preferences in
// a real domain file: what a fresh install shows, stored values it does not
// know (shown as no choice, the file untouched until a click), the look
// applied only on a change and followed by every open window, the mark rows
// and their previews, the play colours' two layouts, and a click on the
// chosen colour sending it again to a loopback account service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include "Home/OrlenAppearance.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/PlayColorSync.hpp"
#include "OrlenMarkKit/OrlenMarkKitSettings.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PlatformSettings.hpp"
#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "SettingsWindow/MarkSettingsCompact.hpp"
#include "SettingsWindow/MarkTile.hpp"
#include "SettingsWindow/PlayColorGrid.hpp"
#include "SettingsWindow/SegmentedChoice.hpp"
#include "SettingsFixture.hpp"
#include "support/FakeAccountService.hpp"
#include "support/PatternPNG.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestAccount.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

// Opens settings windows over one shared preferences file and sets what the pane shows beside what
// was stored and what the program was asked to do. A click reaches the preferences and the Brand
// below, which counts the call and passes a look or a colour on. Windows of one test are built on
// the same fixture objects, so a click in one can be watched in another. Stored values and mark
// pictures have to be in place before a window opens, and pending writes are flushed before the
// file is read. The tile arithmetic is checked apart, with no window.
ORLEN_TEST_FILE_DRAWS();

namespace orlen::appearance_pane {
namespace {

namespace fs = std::filesystem;
using Copy = MarkSettingsCompact::Copy;
using Choice = OrlenMarkChoice::Case;

constexpr const char* kAna = "ana@example.com";

// Reads raw bytes, so two readings are equal only if the contents did not change at all. A file
// that cannot be opened reads as an empty string, not as an error.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::press;

// The program's side of the pane's clicks: the look through OrlenAppearance,
// the colour through a real PlayColorSync; each call counted.
struct Brand final : MarkSettingsCompact::Brand {
    Appearance& appearance;
    // Null unless a test sets it; until then a pushed colour is recorded and goes no further.
    PlayColorSync* sync = nullptr;
    int looks = 0, marks = 0;
    // In click order with repeats kept, so two clicks on gold leave two entries.
    std::vector<std::string> pushed;
    explicit Brand(Appearance& appearance) : appearance(appearance) {}
    void applyLook() override {
        // Counted before anything is compared, so a count of 0 proves that the pane did not ask,
        // not merely that the look stayed the same.
        ++looks;
        OrlenAppearance(appearance).apply();
    }
    void applyMarkChoice() override { ++marks; }
    void pushPlayColor(const std::string& raw) override {
        pushed.push_back(raw);
        if (sync) sync->push(raw);
    }
};

// Gives the sync the same key the tests read the pane's colour under, so both speak of one stored
// value. A raw value is known when OrlenPlayColor can turn it into a case.
struct Colors final : PlayColorChoices {
    std::string key() const override { return OrlenMarkKitSettings::playColor.key(); }
    bool isKnown(std::string_view raw) const override { return OrlenPlayColor::fromRaw(raw).has_value(); }
};

class AppearancePane : public ::testing::Test {
protected:
    // The members stand in the order they need each other: the store takes the folder, the
    // appearance takes the store and the brand takes the appearance. C++ builds them in this
    // order, so moving one up would hand out a member not yet built.
    fs::path folder = test::freshFolder("appearance-pane");
    Defaults preferences{"com.marivone.orlen.appearance-pane-test", folder, Defaults::Mode::File};
    // The desktop says nothing: "auto" reads light.
    SystemAppearance appearance{{&preferences, std::nullopt, false, {}, false}};
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    Brand brand{appearance};
    // Only a path; nothing is created here. The picture test alone puts a Marks folder in it.
    fs::path share = folder / "share" / "orlen-player";
    std::vector<std::unique_ptr<Gtk::Window>> windows;
    // GTK keeps one settings object per display, shared by the tests of a run, so the value found
    // here is put back at the end.
    bool preferredDark = Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value();

    // This body runs before the members go, so the panes leave while the preferences, popups and
    // brand they were built on still exist. Draining then lets work queued by the closing run, and
    // the dark preference is restored after it, so that nothing in that work can change it again.
    ~AppearancePane() override {
        for (auto& window : windows) {
            window->unset_child();
            window->destroy();
        }
        test::drainMainLoop();
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = preferredDark;
    }

    // The pane belongs to its window and the window to the list, so the reference holds until the
    // fixture is torn down and several panes can be open together. The waits use EXPECT because
    // gtest's ASSERT cannot stand in a function that returns a value.
    MarkSettingsCompact& open(int width = 720) {
        auto window = std::make_unique<Gtk::Window>();
        auto* pane = Gtk::make_managed<MarkSettingsCompact>(SettingsContext{appearance, preferences, popups},
                                                            MarkSettingsCompact::Services{brand, MarkFiles{share}});
        window->set_child(*pane);
        window->set_default_size(width, 600);
        window->present();
        // Being mapped is not enough: the tiles can be laid out by width only once a width has
        // been given.
        EXPECT_TRUE(MainQueue::runUntil([&] { return pane->get_mapped() && pane->get_width() > 0; }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        windows.push_back(std::move(window));
        return *pane;
    }
    // Where each tile sits: its top edge in the grid.
    static std::set<double> rowTops(PlayColorGrid& grid) {
        std::set<double> tops;
        for (std::size_t i = 0; i < PlayColorGrid::count; ++i) {
            double x = 0, y = 0;
            grid.swatch(i).translate_coordinates(grid, 0, 0, x, y);
            // Tiles level with each other share one entry, so the size of the set is the number of
            // rows: 7 tiles above 6 give 2.
            tops.insert(y);
        }
        return tops;
    }
};

TEST_F(AppearancePane, AFreshInstallShowsTheShippedChoicesAndWritesNothing) {
    auto& pane = open();
    EXPECT_EQ(pane.look().chosen(), "auto");
    EXPECT_TRUE(pane.checked(Choice::v5Ember));
    EXPECT_FALSE(pane.checked(Choice::c1White));
    EXPECT_FALSE(pane.checked(Choice::c3Teal));
    // The ring sits on index 0 alone, though no colour is stored: gold is the default.
    for (std::size_t i = 0; i < PlayColorGrid::count; ++i)
        EXPECT_EQ(pane.colors().ringed(i), i == 0) << OrlenPlayColor::allCases()[i].title();
    EXPECT_EQ(pane.chosenText(), "Gold");
    EXPECT_EQ(brand.looks + brand.marks, 0);
    EXPECT_TRUE(brand.pushed.empty());
    // Flushed first, so a missing file means that nothing was set, not that a write was still
    // waiting.
    preferences.synchronize();
    EXPECT_FALSE(fs::exists(preferences.file()));

    // Words and accessible names as shown.
    EXPECT_EQ(std::string(pane.markRow(Choice::v5Ember).get_tooltip_text()), Copy::tooltip(Choice::v5Ember));
    EXPECT_EQ(std::string(pane.colors().swatch(7).get_tooltip_text()),
              "Brellin: Brellin Contacts' own tab colors run blue where the thread leaves the screen to red at the "
              "point, with ORLEN left white so the word reads as type.");
}

TEST_F(AppearancePane, UnknownStoredValuesShowNoChoiceAndStayUntilAClick) {
    preferences.set(PlatformSettings::appearance.key(), "sepia");
    preferences.set("orlen.mark", "sepia");
    preferences.set(OrlenMarkKitSettings::playColor.key(), "mauve");
    preferences.synchronize();
    // Taken after the flush and before the pane opens, so any difference later comes from the
    // pane.
    const std::string before = fileText(preferences.file());

    auto& pane = open();
    EXPECT_EQ(pane.look().chosen(), "");
    for (Choice c : {Choice::v5Ember, Choice::c1White, Choice::c3Teal}) EXPECT_FALSE(pane.checked(c));
    for (std::size_t i = 0; i < PlayColorGrid::count; ++i) EXPECT_FALSE(pane.colors().ringed(i));
    EXPECT_EQ(pane.chosenText(), "");
    // A write made by merely opening the pane would reach the file here and fail the comparison.
    preferences.synchronize();
    EXPECT_EQ(fileText(preferences.file()), before);

    // A click replaces the colour it did not know, and nothing else.
    press(pane.colors().swatch(1));
    preferences.synchronize();
    const auto stored = nlohmann::json::parse(fileText(preferences.file()));
    EXPECT_EQ(stored.at(OrlenMarkKitSettings::playColor.key()), "teal");
    EXPECT_EQ(stored.at("orlen.mark"), "sepia");
    EXPECT_EQ(stored.at(PlatformSettings::appearance.key()), "sepia");
    EXPECT_TRUE(pane.colors().ringed(1));
    EXPECT_EQ(pane.chosenText(), "Teal");
    EXPECT_EQ(brand.pushed, std::vector<std::string>{"teal"});
}

TEST_F(AppearancePane, TheLookAppliesOnlyOnAChangeAndEveryOpenWindowFollows) {
    auto& first = open();
    auto& second = open();
    // The segment already pressed: nothing written, nothing applied.
    first.look().button("auto")->set_active(true);
    // Lets anything the press queued run before the counts are read; a late call would otherwise
    // be missed.
    test::drainMainLoop();
    EXPECT_EQ(brand.looks, 0);
    EXPECT_FALSE(preferences.has(PlatformSettings::appearance.key()));

    first.look().button("dark")->set_active(true);
    EXPECT_EQ(preferences.string(PlatformSettings::appearance.key()), "dark");
    // One call with two windows open: the second window moves its own segment to follow, and that
    // move must not count as a choice and apply the look again.
    EXPECT_EQ(brand.looks, 1);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_TRUE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
    EXPECT_EQ(second.look().chosen(), "dark");

    // Clicked in the window that only followed until now, so the two are shown to follow each
    // other both ways.
    second.look().button("light")->set_active(true);
    EXPECT_EQ(brand.looks, 2);
    EXPECT_FALSE(appearance.isDark());
    EXPECT_FALSE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
    EXPECT_EQ(first.look().chosen(), "light");
}

TEST_F(AppearancePane, MarkRowsStoreTheirIdThenApplyAndTealShowsItsPicture) {
    // No picture yet: every row draws the vector art.
    {
        auto& pane = open();
        EXPECT_FALSE(pane.preview(Choice::c3Teal).drawsPicture());
        // Without its picture the teal row borrows the white mark's palette.
        EXPECT_EQ(pane.preview(Choice::c3Teal).art().palette, "C1-white");
        EXPECT_EQ(pane.preview(Choice::c3Teal).artSize(), 20);
        EXPECT_EQ(pane.preview(Choice::v5Ember).art().palette, "V5-ember");
        EXPECT_EQ(pane.preview(Choice::c1White).art().palette, "C1-white");
        press(pane.markRow(Choice::c1White));
        EXPECT_EQ(preferences.string("orlen.mark"), "c1-white");
        EXPECT_EQ(brand.marks, 1);
        EXPECT_TRUE(pane.checked(Choice::c1White));
        EXPECT_FALSE(pane.checked(Choice::v5Ember));
    }
    // The picture arrives only after the first pane was built, so a second pane is opened to show
    // it.
    fs::create_directories(share / "Marks");
    // The write returns a value only when it fails, hence the ASSERT_FALSE.
    ASSERT_FALSE(AtomicFile::write(share / "Marks" / "mark-c3-teal.png", test::patternPNG(56, 56)).has_value());
    auto& pane = open();
    EXPECT_TRUE(pane.preview(Choice::c3Teal).drawsPicture());
    EXPECT_FALSE(pane.preview(Choice::v5Ember).drawsPicture());
    press(pane.markRow(Choice::c3Teal));
    EXPECT_EQ(preferences.string("orlen.mark"), "c3-teal");
    // The counter runs on from the white mark pressed in the first pane, so this press makes it 2.
    EXPECT_EQ(brand.marks, 2);
}

TEST(PlayColorLayout, ThirteenWhenTheyFitElseSevenAndSixNeverAThirdRow) {
    const int word = 40;
    const int all = PlayColorGrid::widthFor(13, word), seven = PlayColorGrid::widthFor(7, word);
    // With a word 40 wide: 40 + 12 for the word and its gap, 13 tiles of 34 make 442 and the 12
    // gaps of 8 between them make 96, in all 590.
    EXPECT_EQ(all, word + 12 + 13 * 34 + 12 * 8);
    struct Case {
        int width;
        int perRow;
    } cases[] = {{all + 200, 13}, {all, 13}, {all - 1, 7}, {seven, 7}, {seven - 1, 7}, {1, 7}, {0, 7}};
    // The step lies at exactly 590: that width takes 13 tiles, 589 takes 7. Below the width for
    // seven the answer stays 7, down to 0, since fewer tiles to a row would need a third row (13
    // tiles at 6 a row make 3).
    for (const auto& c : cases) {
        EXPECT_EQ(PlayColorGrid::tilesPerRow(c.width, word), c.perRow) << c.width;
        EXPECT_LE(PlayColorGrid::rowsOf(PlayColorGrid::tilesPerRow(c.width, word)), 2) << c.width;
    }
    EXPECT_EQ(PlayColorGrid::rowsOf(13), 1);
    EXPECT_EQ(PlayColorGrid::rowsOf(7), 2);
}

TEST_F(AppearancePane, AWidePaneLaysTheColoursInOneRowANarrowOneInTwo) {
    auto& wide = open(900);
    EXPECT_EQ(wide.colors().laidOutPerRow(), 13);
    EXPECT_EQ(rowTops(wide.colors()).size(), 1u);

    // Thirteen tiles of 34 are 442 wide before any gap, so a pane 300 wide cannot hold them in one
    // row whatever the font.
    auto& narrow = open(300);
    EXPECT_EQ(narrow.colors().laidOutPerRow(), 7);
    const auto tops = rowTops(narrow.colors());
    ASSERT_EQ(tops.size(), 2u);
    double x = 0, y6 = 0, y7 = 0;
    // Index 6 is the last tile of the first row and index 7 opens the second.
    narrow.colors().swatch(6).translate_coordinates(narrow.colors(), 0, 0, x, y6);
    narrow.colors().swatch(7).translate_coordinates(narrow.colors(), 0, 0, x, y7);
    EXPECT_LT(y6, y7);
    EXPECT_EQ(y7 - y6, PlayColorGrid::tile + PlayColorGrid::rowSpacing);
}

TEST_F(AppearancePane, ClickingTheChosenColourSendsItAgain) {
    test::FakeAccountService service;
    service.addAccount(kAna, "sync-ana");
    service.serveDocument(PlayColorSync::app);
    NotificationCenter center;
    // The time stands still unless the test moves it, so the stamps below differ only through the
    // advance.
    auto clock = std::make_shared<ManualClock>(1'800'000'000.0);
    test::TestAccount signedIn{preferences, center, {service.origin()}};
    signedIn.signIn("token", kAna, "sync-ana");
    AccountSession account{signedIn.kit};
    HttpClient http;
    Colors colors;
    PlayColorSync sync{{account, http, preferences, colors, clock}};
    brand.sync = &sync;

    auto& pane = open();
    // The payload is JSON held as text inside the document, so it is parsed on its own. Call this
    // only once a document exists.
    auto sentStamp = [&] {
        const auto document = service.document(kAna, PlayColorSync::app);
        const auto inner = nlohmann::json::parse(document.payload);
        return inner.at("updatedAt").get<std::int64_t>();
    };
    // Gold already wears the ring as the default, so even this first click lands on the chosen
    // colour; it stores gold and sends it.
    press(pane.colors().swatch(0));
    ASSERT_TRUE(MainQueue::runUntil([&] { return service.document(kAna, PlayColorSync::app).exists; },
                                    test::waitCeiling));
    const auto firstVersion = service.document(kAna, PlayColorSync::app).version;
    const auto firstStamp = sentStamp();
    EXPECT_EQ(preferences.string(OrlenMarkKitSettings::playColor.key()), "gold");

    // Without this step both sends would happen at the same time and the later stamp could not be
    // greater.
    clock->advance(5);
    press(pane.colors().swatch(0));
    // The document exists since the first click, so only a higher version shows that the second
    // send arrived.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return service.document(kAna, PlayColorSync::app).version > firstVersion; }, test::waitCeiling));
    EXPECT_GT(sentStamp(), firstStamp);
    EXPECT_EQ(brand.pushed, (std::vector<std::string>{"gold", "gold"}));
    EXPECT_TRUE(pane.colors().ringed(0));
}

}  // namespace
}  // namespace orlen::appearance_pane
