// The series parser and the library place, as pure functions of path texts.
#include <gtest/gtest.h>

#include <thread>

#include "MediaLibrary/SeriesParser.hpp"

namespace orlen {
namespace {

// One row of the tables below: a path and what the parser must make of it. An empty optional means
// that the path is not taken for an episode.
struct Case {
    const char* path;
    std::optional<SeriesInfo> info;
};

// Builds an expected result in the order series, season, episode, title, strength. The last flag
// is true for marks such as "S01E02" or "1x02" and false for weak ones such as "Ep 3" or "- 07".
SeriesInfo info(std::string series, int season, int episode, std::optional<std::string> title, bool strong) {
    return SeriesInfo{std::move(series), season, episode, std::move(title), strong};
}

// Strong marks count in any folder, while weak ones need support: "Trip Episode 3" is an episode
// under /TV but not under /Videos. Without a season folder a weak mark gets season 1, and
// "Specials" gives season 0. Episode 0 is accepted from a strong mark only. A double episode keeps
// its first number. Release tags and titles of a single character are dropped. Without a series
// name in the file or its folders, as in "/Season 1/S01E01.mkv", there is no result.
TEST(SeriesParser, ReadsEpisodeMarksSeriesNamesAndTitles) {
    const Case cases[] = {
        {"/TV/Show Name/Season 2/Show Name - S02E05 - The Trip.mkv", info("Show Name", 2, 5, "The Trip", true)},
        {"/Downloads/Some.Show.S01E02.720p.WEB-DL.x264.mkv", info("Some Show", 1, 2, std::nullopt, true)},
        {"/Shows/Best Show/S01E01.mkv", info("Best Show", 1, 1, std::nullopt, true)},
        {"/home/u/Videos/Some Show/Season 1/Some Show S01E01.mkv", info("Some Show", 1, 1, std::nullopt, true)},
        {"/Season 1/S01E01.mkv", std::nullopt},
        {"/TV/Show/Season 3/Show - 07.mkv", info("Show", 3, 7, std::nullopt, false)},
        {"/TV/Show/Extras/Show - 07.mkv", std::nullopt},
        {"/TV/Show/Specials/Show - 01.mkv", info("Show", 0, 1, std::nullopt, false)},
        {"/TV/Show/SPECIALS/Show - 01.mkv", info("Show", 0, 1, std::nullopt, false)},
        {"/Videos/Trip Ep 3.mp4", info("Trip", 1, 3, std::nullopt, false)},
        {"/Videos/Trip Episode 3.mp4", std::nullopt},
        {"/TV/Trip Episode 3.mp4", info("Trip", 1, 3, std::nullopt, false)},
        {"/Videos/Trip 2019 Ep 3.mp4", std::nullopt},
        {"/Shows/Show.S01E02E03.mkv", info("Show", 1, 2, std::nullopt, true)},
        {"/Shows/Show.S01E02.A.mkv", info("Show", 1, 2, std::nullopt, true)},
        {"/Shows/Show.S01E00.mkv", info("Show", 1, 0, std::nullopt, true)},
        {"/TV/Show/Season 1/Show - 00.mkv", std::nullopt},
        {"/Shows/Mr. Show S01E01.mkv", info("Mr. Show", 1, 1, std::nullopt, true)},
        {"/S01E01.mkv", std::nullopt},
        // The other strong forms, and what is no mark.
        {"/x/Show season.01.episode.02.mkv", info("Show", 1, 2, std::nullopt, true)},
        {"/x/Show Season 1 Episode 2 Pilot.mkv", info("Show", 1, 2, "Pilot", true)},
        {"/x/Show 1x02 The Name.avi", info("Show", 1, 2, "The Name", true)},
        {"/x/Show 12X3.avi", info("Show", 12, 3, std::nullopt, true)},
        {"/x/Clip 1920x1080.mp4", std::nullopt},
        {"/x/show s1.e2.mkv", info("show", 1, 2, std::nullopt, true)},
        {"/x/Show S01-E02 [1080p] (WEB-DL) Title Here.mkv", info("Show", 1, 2, "Title Here", true)},
        // A weak mark in a season folder takes its season; a year turns the
        // episode word off but not the spaced dash.
        {"/TV/Show/Season 4/Show 2019 - 05.mkv", info("Show", 4, 5, std::nullopt, false)},
        {"/Other/Show 2019 - 05.mkv", std::nullopt},
        {"/TV/Show/Season 4/Show Episode 6.mkv", info("Show", 4, 6, std::nullopt, false)},
        {"/TV/Show/s 05/ep 2.mkv", info("Show", 5, 2, std::nullopt, false)},
        {"/Show/ep 2 The Start.mkv", info("Show", 1, 2, "The Start", false)},
        {"/Videos/Trip Ep 0.mp4", std::nullopt},
        {"/Videos/Trip_ep_3_Finale.mp4", info("Trip", 1, 3, "Finale", false)},
        {"Show.S02E03.mkv", info("Show", 2, 3, std::nullopt, true)},
        {"", std::nullopt},
        {"/", std::nullopt},
    };
    // Compares the whole optional, so a wrong strength flag fails just as a wrong name does.
    for (const auto& c : cases) EXPECT_EQ(SeriesParser::parse(c.path), c.info) << c.path;
}

// Release groups in square brackets before the name and tags glued bracket
// to bracket name no series and no episode title; a year stays in the series
// name, so that a remake is a show of its own.
TEST(SeriesParser, LeavesReleaseGroupsOutOfSeriesNamesAndKeepsYears) {
    // Only groups in front of the name are removed, several in a row if need be: "[Sub
    // Group][Raws] Some Show" becomes "Some Show". One behind the name stays, and so does a group
    // that is all the name there is. With "[Group] (2005)" the year is enough of a name, so the
    // group goes. Four digits get no special treatment as a series, as "1923" shows, and dots
    // around a year turn into spaces.
    const Case cases[] = {
        {"/Anime/[Fansub] Some Show - S01E02 [1080p][HEVC].mkv", info("Some Show", 1, 2, std::nullopt, true)},
        {"/Anime/[Sub Group][Raws] Some Show - 1x05 (720p).mkv", info("Some Show", 1, 5, std::nullopt, true)},
        {"/TV/Show (2005)/Season 2/Show (2005) - S02E03 - The Trip.mkv", info("Show (2005)", 2, 3, "The Trip", true)},
        {"/TV/Show [1999]/Season 1/S01E01.mkv", info("Show [1999]", 1, 1, std::nullopt, true)},
        {"/Shows/Show (2005)/S01E04.mkv", info("Show (2005)", 1, 4, std::nullopt, true)},
        {"/Shows/Show (2005) S01E04.mkv", info("Show (2005)", 1, 4, std::nullopt, true)},
        {"/Shows/Show.S01E04.[1080p][x265].mkv", info("Show", 1, 4, std::nullopt, true)},
        {"/Shows/1923 S01E01.mkv", info("1923", 1, 1, std::nullopt, true)},
        {"/Shows/1923/Season 1/1923 - S01E02.mkv", info("1923", 1, 2, std::nullopt, true)},
        {"/Shows/Show.2005.S01E01.720p.mkv", info("Show 2005", 1, 1, std::nullopt, true)},
        {"/Shows/Show 2005 - 1x01.mkv", info("Show 2005", 1, 1, std::nullopt, true)},
        {"/Shows/Show 12005 S01E01.mkv", info("Show 12005", 1, 1, std::nullopt, true)},
        {"/Shows/Show 2005 Again S01E01.mkv", info("Show 2005 Again", 1, 1, std::nullopt, true)},
        {"/Shows/(2005) Show S01E01.mkv", info("(2005) Show", 1, 1, std::nullopt, true)},
        {"/Shows/[Group] (2005) S01E01.mkv", info("(2005)", 1, 1, std::nullopt, true)},
        // A name is never emptied.
        {"/Shows/[Group] S01E01.mkv", info("[Group]", 1, 1, std::nullopt, true)},
        {"/Shows/Show [Group] S01E01.mkv", info("Show [Group]", 1, 1, std::nullopt, true)},
    };
    for (const auto& c : cases) EXPECT_EQ(SeriesParser::parse(c.path), c.info) << c.path;
}

// The remake and the original, however their files are named, are two shows.
TEST(SeriesParser, ARemakeAndItsOriginalStayApart) {
    // The same two shows in three spellings: year in brackets, year between dots, and year in the
    // folder name only.
    const std::pair<const char*, const char*> pairs[] = {
        {"/TV/Doctor Who (2005) S01E01.mkv", "/TV/Doctor Who (1963) S01E01.mkv"},
        {"/TV/Doctor.Who.2005.S01E01.720p.mkv", "/TV/Doctor.Who.1963.S01E01.mkv"},
        {"/TV/Doctor Who (2005)/Season 1/S01E01.mkv", "/TV/Doctor Who (1963)/Season 1/S01E01.mkv"},
    };
    for (const auto& [remake, original] : pairs) {
        auto a = SeriesParser::parse(remake), b = SeriesParser::parse(original);
        // Has to be fatal, because both results are dereferenced in the next lines.
        ASSERT_TRUE(a && b) << remake;
        EXPECT_NE(a->series, b->series) << remake << " | " << original;
        // Makes sure that the names differ by their year and not because one of them was cut or
        // misread.
        EXPECT_TRUE(a->series.starts_with("Doctor Who")) << a->series;
    }
}

// The deepest folder that says something decides: "TV/Movies" is movies and "Films/Kids TV" is tv.
// Personal folders are the exception and win from further up, as DCIM does over the TV folder
// inside it. The last component is the file and never counts, so "/Movies" is unknown.
TEST(SeriesParser, SortsPathsIntoLibraryPlaces) {
    using P = SeriesParser::LibraryPlace;
    // A folder may hold more words than its keyword, as in "Kids TV", yet "TV 2020" is not
    // accepted. Accented names are recognised, and a slash at the end doesn't turn the file into a
    // folder.
    const std::pair<const char*, P> cases[] = {
        {"/Users/a/Movies/Family/x.mp4", P::personal},
        {"/Volumes/Media/Home Videos/x.mp4", P::personal},
        {"/Volumes/TV/Home/Videos/x.mp4", P::tv},  // "home" counts only with its word in one name
        {"/Volumes/Media/TV Shows/Drama/x.mkv", P::tv},
        {"/Volumes/Media/TV/Movies/x.mkv", P::movies},
        {"/Volumes/Media/Films/Kids TV/x.mkv", P::tv},
        {"/Volumes/Media/Movies and TV/x.mkv", P::tv},
        {"/Volumes/Media/TV 2020/x.mkv", P::unknown},
        {"/Volumes/Média/Télévision/x.mkv", P::tv},
        {"/Volumes/Media/TV Shows/x.mkv/", P::tv},
        {"/Volumes/DCIM/TV/x.mkv", P::personal},
        {"/Volumes/Media/x.mkv", P::unknown},
        {"/Movies", P::unknown},
        {"", P::unknown},
    };
    for (const auto& [path, place] : cases) EXPECT_EQ(SeriesParser::libraryPlace(path), place) << path;
}

TEST(SeriesParser, HostileNamesAnswerAndThreadsAgree) {
    // Long inputs show that the parser gives an answer without running out of stack or time.
    std::string longPath = "/x/" + std::string(100000, 'a') + ".mkv";
    EXPECT_EQ(SeriesParser::parse(longPath), std::nullopt);
    // Has the shape of "1x02" with 50000 digits on each side, far beyond any integer type. It must
    // be refused as a mark and not converted.
    std::string manyDigits = "/x/" + std::string(50000, '1') + "x" + std::string(50000, '2') + ".mkv";
    EXPECT_EQ(SeriesParser::parse(manyDigits), std::nullopt);
    std::string marked = "/x/Show S01E02 " + std::string(100000, 'e') + ".mkv";
    // Only the series is checked. What matters is that a very long tail doesn't spoil the mark
    // before it.
    auto parsed = SeriesParser::parse(marked);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->series, "Show");
    // Everything in front of the mark is a release tag, so no name is left; in the next case the
    // season folder can't supply one either.
    EXPECT_EQ(SeriesParser::parse("/1080p.x264.WEB-DL.S01E02.HEVC.mkv"), std::nullopt);
    EXPECT_EQ(SeriesParser::parse("/Season 1/1080p x264 - 05.mkv"), std::nullopt);
    // The lone byte E9 is not valid UTF-8 and comes back as U+FFFD, which is EF BF BD in UTF-8.
    // The series text is therefore valid even if the path was not.
    EXPECT_EQ(SeriesParser::parse("/x/Caf\xE9 S01E02.mkv")->series, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(SeriesParser::libraryPlace(std::string(100000, '/')), SeriesParser::LibraryPlace::unknown);

    std::vector<std::thread> threads;
    // The threads only count their mismatches, which needs an atomic, and the count is checked
    // once at the end. Four threads make 200 rounds each, so both functions are called 800 times,
    // with overlap.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto p = SeriesParser::parse("/TV/Show Name/Season 2/Show Name - S02E05 - The Trip.mkv");
                if (!p || p->episodeTitle != "The Trip") ++wrong;
                if (SeriesParser::libraryPlace("/Volumes/Média/Télévision/x.mkv") != SeriesParser::LibraryPlace::tv)
                    ++wrong;
            }
        });
    }
    // All threads are joined before the count is read and before the variables they hold by
    // reference go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orlen
