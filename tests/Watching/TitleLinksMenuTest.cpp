// The title links menu: its rows for what is known of a title, its words,
// and a chosen row handing its address to the opener.
#include <gtest/gtest.h>

#include "QXMenuKit/QXPopoverPanel.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "Watching/TitleLinksMenu.hpp"

namespace orlen {
namespace {

// Builds three menus over one popup presenter and reads their sections back as plain data, so no
// popover has to open: a film with both ids, an anime with none, and a title of spaces. The sites
// helper turns the first section into a list of names and checks the shape of its rows on the way.
// A row is run by calling its action directly.
ORLEN_TEST_FILE_DRAWS();

std::vector<std::string> sites(const TitleLinksMenu& menu) {
    std::vector<std::string> out;
    for (const auto& row : menu.sections().at(0).actions) {
        EXPECT_EQ(row.id, row.title);
        EXPECT_FALSE(row.systemImage || row.destructive || row.disabled || row.shortcut || row.submenu);
        out.push_back(row.title);
    }
    return out;
}

TEST(TitleLinksMenu, RowsForWhatIsKnownAndTheAddressOfTheChosenOne) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    qx::QXPopupPresenter popups{std::make_unique<qx::QXPopoverPanelMaker>(), orlen::Clock::system()};
    std::vector<std::string> opened;
    TitleLinksMenu::Options options;
    // The lambda holds opened by reference, so the vector is declared before the menus that are
    // given these options and outlives them.
    options.open = [&](const std::string& url) { opened.push_back(url); };

    TitleLinksMenu film("The Matrix", TitleLinks::Kind::film, 603, std::string("tt0133093"), popups, options);
    ASSERT_EQ(film.sections().size(), 1u);
    EXPECT_EQ(film.sections()[0].title, std::nullopt);
    EXPECT_EQ(sites(film), (std::vector<std::string>{"IMDb", "Rotten Tomatoes", "Letterboxd", "Trakt"}));
    // The tip is handed to the toolkit when the pointer asks for one.
    EXPECT_TRUE(film.get_has_tooltip());
    EXPECT_EQ(film.tooltipText(), "Open The Matrix on IMDb, Rotten Tomatoes and more");
    EXPECT_EQ(TitleLinksMenu::accessibilityLabel("The Matrix"), "Links for The Matrix");
    // Row 0 is IMDb and takes the tt id; row 2 is Letterboxd and takes the number, 603, in its
    // path.
    film.sections()[0].actions[0].action();
    film.sections()[0].actions[2].action();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.imdb.com/title/tt0133093/", "https://letterboxd.com/tmdb/603/"}));

    // With neither id known, the addresses have to carry the title itself.
    TitleLinksMenu anime("Frieren", TitleLinks::Kind::anime, std::nullopt, std::nullopt, popups, options);
    EXPECT_EQ(sites(anime), (std::vector<std::string>{"IMDb", "Rotten Tomatoes", "Trakt", "AniList", "MyAnimeList"}));
    for (const auto& link : anime.links()) EXPECT_NE(link.url.find("Frieren"), std::string::npos) << link.url;

    // Three spaces still give one section, but an empty one, so code that reads section 0 needs no
    // special case.
    TitleLinksMenu blank("   ", TitleLinks::Kind::series, std::nullopt, std::nullopt, popups, options);
    ASSERT_EQ(blank.sections().size(), 1u);
    EXPECT_TRUE(blank.sections()[0].actions.empty());
}

}  // namespace
}  // namespace orlen
