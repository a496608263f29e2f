// The service picker over a real window: the empty state, sections and their
// last row, a hub signed in through its parent, opening a service, and the
// add-site form with what it refuses.
#include <gtest/gtest.h>

#include "ChannelModel/CustomChannels.hpp"
#include "Home/ServicePicker.hpp"
#include "HomeGridSupport.hpp"
#include "support/ProgramDisplay.hpp"

// Each test builds its own home, opens a picker over that home's state, presence and preferences,
// and drives it through its buttons and fields or by changing the stores behind it. Results are
// read on both sides: the picker's rows, labels and form, and the stored sites, active channel or
// home tiles. Where a store changes under an open picker, the main loop is drained before the
// picker is read again.
ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::HomeFixture;

namespace {

// The icons live in the fixture, so they outlast the test body. Tests declare the HomeFixture
// before the picker, which destroys the picker first, while the stores it was given still exist.
class ServicePickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::initToolkit(); }

    // Returns once the sheet is mapped and has drawn frames, so callers can click it or take its
    // picture at once. The waits use EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    std::unique_ptr<ServicePicker> open(HomeFixture& f, std::function<void()> closed = {}) {
        auto picker = std::make_unique<ServicePicker>(ServicePicker::Shared{*f.state, *f.presence, icons, *f.prefs},
                                                      Palette::light(), f.window.get(), std::move(closed));
        picker->present();
        EXPECT_TRUE(MainQueue::runUntil([&] { return picker->get_mapped(); }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(picker->gobj())));
        return picker;
    }
    static void showEverything(HomeFixture& f) {
        for (const auto& c : f.presence->hidden()) f.presence->show(c.id);
        test::drainMainLoop();
    }

    BrandSquares icons;
};

TEST_F(ServicePickerTest, SectionsFollowTheHiddenChannelsLive) {
    HomeFixture f;
    auto picker = open(f);
    EXPECT_FALSE(picker->emptyLabel().get_visible());
    EXPECT_FALSE(picker->shownSections().empty());
    test::keepPicture(*picker, "service-picker");

    showEverything(f);
    EXPECT_TRUE(picker->emptyLabel().get_visible());
    EXPECT_EQ(picker->emptyLabel().get_text().raw(), ServicePicker::emptyText);
    EXPECT_TRUE(picker->shownSections().empty());
    EXPECT_TRUE(picker->shownRows().empty());
    test::keepPicture(*picker, "service-picker-empty");

    // One hidden service: its section alone; "Add" on it takes the section, title and all.
    f.presence->hide("crunchyroll");
    test::drainMainLoop();
    // The shown title is in capitals, while ServicePicker::group gives the same section as "TV
    // Channels".
    EXPECT_EQ(picker->shownSections(), std::vector<std::string>{"TV CHANNELS"});
    EXPECT_EQ(picker->shownRows(), std::vector<std::string>{"crunchyroll"});
    ASSERT_TRUE(picker->addButton("crunchyroll"));
    test::click(*picker->addButton("crunchyroll"));
    test::drainMainLoop();
    EXPECT_TRUE(picker->shownSections().empty());
    EXPECT_TRUE(picker->emptyLabel().get_visible());
    EXPECT_TRUE(picker->get_visible());  // the sheet stays open
    f.settle();
    EXPECT_TRUE(f.home->cell("crunchyroll"));
}

TEST_F(ServicePickerTest, AHubSignedInThroughItsParentIsConnected) {
    HomeFixture f;
    int closed = 0;
    auto picker = open(f, [&] { ++closed; });
    ASSERT_TRUE(picker->openButton("peacock-nbcsports"));  // hidden by default, not signed in
    // Only the parent gets a mark. The hub has no entry of its own, so a connected label on its
    // row can come only through "peacock".
    f.prefs->set("orlen.channel.signedin.override", nlohmann::json({{"peacock", true}}));
    f.presence->refresh();
    test::drainMainLoop();
    EXPECT_TRUE(picker->connectedLabel("peacock-nbcsports"));
    EXPECT_FALSE(picker->openButton("peacock-nbcsports"));
    EXPECT_FALSE(picker->addButton("peacock-nbcsports"));
    auto label = test::keepPicture(*picker->connectedLabel("peacock-nbcsports"), "service-picker-connected");
    // Each matching pixel adds one. The tolerance of 10 also takes in slightly blended shades.
    int green = 0;
    for (int x = 0; x < label.width; ++x)
        for (int y = 0; y < label.height; ++y) green += test::near(label.at(x, y), ServicePicker::connectedColor, 10);
    EXPECT_GT(green, 30);  // the symbol and the word in the connected colour

    // Only the three kinds are listed, in table order.
    Channel other{.id = "elsewhere", .name = "Elsewhere", .category = "other"};
    Channel tune{.id = "tune", .name = "Tune", .category = "music"};
    Channel show{.id = "show", .name = "Show", .category = "video"};
    // The input runs other, music, video, yet the video section comes first, so the order is not
    // the input's. "other" is dropped, and a kind without channels gets no section: two come back.
    auto sections = ServicePicker::group({other, tune, show});
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "TV Channels");
    EXPECT_EQ(sections[1].channels.front().id, "tune");

    // "Open" opens the channel and closes the sheet.
    std::string first = picker->shownRows().front();
    for (const auto& id : picker->shownRows())
        if (picker->openButton(id)) first = id;
    ASSERT_TRUE(picker->openButton(first));
    test::click(*picker->openButton(first));
    ASSERT_TRUE(f.state->active.get());
    EXPECT_EQ(f.state->active.get()->id, first);
    EXPECT_FALSE(picker->get_visible());
    EXPECT_EQ(closed, 1);
}

TEST_F(ServicePickerTest, TheAddSiteFormStoresOnlyWebAddresses) {
    HomeFixture f;
    auto picker = open(f);
    EXPECT_FALSE(picker->addingSite());
    test::click(picker->addSiteButton());
    EXPECT_TRUE(picker->addingSite());
    // Text with spaces, a scheme without a host, and nothing at all. Setting the text clears the
    // previous error, so the error seen in each round comes from that round's submission.
    for (const char* typed : {"not a url", "https://", ""}) {
        picker->addressField().set_text(typed);
        EXPECT_FALSE(picker->submitSite()) << typed;
        EXPECT_TRUE(picker->addressError().get_visible());
        EXPECT_EQ(picker->addressError().get_text().raw(), ServicePicker::notAnAddress);
        EXPECT_TRUE(CustomChannels::all(*f.prefs).empty()) << typed;
    }
    test::keepPicture(*picker, "service-picker-form-error");

    picker->addressField().set_text("youtube.com/@foo");
    EXPECT_FALSE(picker->addressError().get_visible());  // typing clears the error
    test::click(picker->addSiteConfirm());
    auto sites = CustomChannels::all(*f.prefs);
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].startURL, "https://www.youtube.com/@foo/videos");
    EXPECT_EQ(sites[0].name, "www.youtube.com");  // no name: the host
    EXPECT_EQ(sites[0].brandHex, CustomChannels::defaultHex);
    EXPECT_FALSE(picker->addingSite());
    // The test never refreshes the catalog itself, so submitting the form has to be enough for
    // home to show the new tile.
    f.settle();
    EXPECT_TRUE(f.home->cell(sites[0].id));  // on home at once

    // A given name is kept, trimmed.
    test::click(picker->addSiteButton());
    picker->addressField().set_text("example.org");
    picker->nameField().set_text("  My site ");
    EXPECT_TRUE(picker->submitSite());
    // The new site is last in the list, after the one added above. Only the outer spaces go: "  My
    // site " keeps the one between its words.
    EXPECT_EQ(CustomChannels::all(*f.prefs).back().name, "My site");
}

}  // namespace
