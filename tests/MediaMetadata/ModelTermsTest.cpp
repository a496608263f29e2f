/*
 * Pins down how a media file's name is read as words, tags and a year, and how a proposed film
 * title is checked against that name. The calls go from small to large: splitting into words and
 * folding letters first, then finding a year, then judging whether a proposal is grounded, turning
 * it into search queries, and accepting the film that was found. Most tests are tables of rows,
 * and each row's check prints its input on failure, so a new case is one more row. The calls are
 * made on the type itself and the tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "Core/Ascii.hpp"
#include "MediaMetadata/ModelTerms.hpp"

namespace orlen {
namespace {

using Words = std::vector<std::string>;
using Year = std::optional<std::string>;

// The lists are copied into sets, so a word entered twice would lower the count and fail here. The
// three numbers hang together: 102 release tags less the 40 ordinary ones leaves 62 strong ones.
// Adding a tag means changing the matching counts as well.
TEST(ModelTerms, TagSetsHoldTheirCounts) {
    std::set<std::string_view> release(ModelTerms::releaseTagList.begin(), ModelTerms::releaseTagList.end());
    std::set<std::string_view> ordinary(ModelTerms::ordinaryTagList.begin(), ModelTerms::ordinaryTagList.end());
    EXPECT_EQ(release.size(), 102u);
    EXPECT_EQ(ordinary.size(), 40u);
    std::size_t strong = 0;
    for (auto tag : release) {
        // Tags have to be stored in lower case, because the lookup compares exactly, as the BluRay
        // check below shows.
        EXPECT_EQ(tag, Ascii::lower(tag));
        // The bool adds 1 for a strong tag and 0 otherwise.
        strong += ModelTerms::isStrongTag(tag);
    }
    for (auto tag : ordinary) EXPECT_TRUE(release.contains(tag)) << tag;
    EXPECT_EQ(strong, 62u);
    EXPECT_FALSE(ModelTerms::isReleaseTag("BluRay"));  // only lower-case words are tags
}

// Camera names are recognised by a prefix or a date pattern at the start, in either letter case.
// After a prefix such as IMG the digits have to come after a separator or directly, as in IMG_0042
// and GOPR0099. A bare date needs eight digits before the underscore, so 2019070_181500 fails.
TEST(ModelTerms, CameraNames) {
    const std::pair<const char*, bool> cases[] = {
        {"IMG_0042.MOV", true},
        {"img_0042.mov", true},
        {"mvi-1234.avi", true},
        {"GOPR0099.MP4", true},
        {"pxl_20230101_123456789.mp4", true},
        {"Screen Recording 2024-05-01 at 10.00.00.mov", true},
        {"SCREEN RECORDING 2024-05-01.mov", true},
        {"20190704_181500.mp4", true},
        {"RPReplay_Final1612345678.mp4", false},  // digits must follow the prefix at once
        {"img.mp4", false},
        {"2019070_181500.mp4", false},  // seven digits
        {"My IMG_0042.mov", false},     // anchored at the start
        {"Imagine 1234.mkv", false},
        {"", false},
    };
    // The reference is bound to a const pair, so the rows are read in place and not copied.
    for (auto& [name, camera] : cases) EXPECT_EQ(ModelTerms::isCameraName(name), camera) << name;
    // The date pattern is case-sensitive but holds no letters; the base is read,
    // so the extension can never complete a pattern.
    EXPECT_FALSE(ModelTerms::isCameraName("img.1234"));
}

// Two answers are checked on each name because they use the tags differently. Extended and Cut do
// not make a name count as tagged, yet they are still left out of the words after the year. So
// "Movie 2019 Extended Cut.mkv" gives false and an empty list, while a home video's "Grandma"
// remains in the list.
TEST(ModelTerms, ReleaseTagsAndPlainWordsAfterTheYear) {
    struct Case {
        const char* name;
        bool tagged;
        // The lower-case words that follow the year and are not tags. With several years the last
        // one counts: after 1968 in the Odyssey row only "restored" is left. A name without a year
        // gives an empty list, and a group after the final hyphen is dropped once the name has a
        // tag, so "1080p Dad-GRP" leaves "dad".
        Words after;
    };
    const Case cases[] = {
        {"Movie.2019.1080p.mkv", true, {}},
        {"Movie Directors Cut Extended.mkv", false, {}},
        {"Movie.mkv", false, {}},
        {"Movie.2019.WEB-DL.mkv", false, {}},
        {"Movie.2019.WEBDL.mkv", true, {}},
        {"Movie.H.264.mkv", false, {}},
        {"Movie.2019.1080p.WEB-DL.x264-GRP.mkv", true, {}},
        {"Holiday 2019 Grandma.mp4", false, {"grandma"}},
        {"Movie 2019 Extended Cut.mkv", false, {}},
        {"2001 A Space Odyssey 1968 Restored.mkv", false, {"restored"}},
        {"Birthday 2019-Mom.mp4", false, {"mom"}},  // no group without a tag
        {"Film 2019 1080p Dad-GRP.mkv", true, {"dad"}},
        {"Film 2019 Dad-1080p.mkv", true, {"dad"}},  // the group is a tag anyway
        {"jaws 1975 grandpa.mp4", false, {"grandpa"}},
        {"Casablanca.1942.1080p.BluRay.x264-GROUP.mkv", true, {}},
        {"Film 2019.mkv", false, {}},
        {"Film 1080p 20199.mkv", true, {}},  // five digits is no year
        {"FILM 2019 HOME.MKV", false, {"home"}},
        {"", false, {}},
    };
    // Both functions get the full name with its extension, and the expected lists show that the
    // extension is not reported as a word.
    for (auto& c : cases) {
        EXPECT_EQ(ModelTerms::hasReleaseTag(c.name), c.tagged) << c.name;
        EXPECT_EQ(ModelTerms::untaggedAfterYear(c.name), c.after) << c.name;
    }
}

// The helpers differ in what they keep. Splitting into words lowers case and strips accents,
// wordPieces leaves the marks on, bareWords drops a leading article, core joins the bare words,
// and letters removes separators but keeps case and accents. Matching breaks if one is swapped for
// another.
TEST(ModelTerms, WordsBareWordsLettersAndCores) {
    // A small letter followed by a capital starts a new word, and so does a letter followed by a
    // digit, so names written without separators still split.
    EXPECT_EQ(ModelTerms::words("TheDarkKnight2008"), (Words{"the", "dark", "knight", "2008"}));
    EXPECT_EQ(ModelTerms::words("x264"), (Words{"x", "264"}));
    // Replacements do not overlap: "a1" takes the 1, so "1b" stays one piece.
    EXPECT_EQ(ModelTerms::words("a1b"), (Words{"a", "1b"}));
    // The apostrophe separates, so l'été becomes two words, and the accents are folded away.
    EXPECT_EQ(ModelTerms::words("Amélie, l'été"), (Words{"amelie", "l", "ete"}));
    EXPECT_EQ(ModelTerms::words("ÉCOLE"), (Words{"ecole"}));
    EXPECT_EQ(ModelTerms::words("기생충 (2019)"), (Words{"기생충", "2019"}));
    // Text in a script without spaces stays a single word.
    EXPECT_EQ(ModelTerms::words("千と千尋の神隠し"), (Words{"千と千尋の神隠し"}));
    EXPECT_EQ(ModelTerms::words("Léon—the professional"), (Words{"leon", "the", "professional"}));
    EXPECT_EQ(ModelTerms::words("Ⅻ Monkeys ½"), (Words{"ⅻ", "monkeys", "½"}));  // numeric types count
    EXPECT_EQ(ModelTerms::words(""), Words{});
    // Pieces are cut by user-perceived character: a mark stays with its letter,
    // and a mark on a separator goes with the separator.
    EXPECT_EQ(ModelTerms::words("Ame\u0301lie"), (Words{"amelie"}));
    // The same accent has two fates here: after the e it belongs to the piece, after the hyphen it
    // vanishes with the hyphen.
    EXPECT_EQ(ModelTerms::wordPieces("cafe\u0301-\u0301x"), (Words{"cafe\u0301", "x"}));
    // Digits of other scripts form runs as well, which is why the year search has to test the
    // run's text and not just its length.
    EXPECT_EQ(ModelTerms::digitRuns("a٢٠١٩b12"), (Words{"٢٠١٩", "12"}));

    EXPECT_EQ(ModelTerms::bareWords("The Matrix"), (Words{"matrix"}));
    // An article is kept when it is the whole title, since dropping it would leave nothing to
    // match.
    EXPECT_EQ(ModelTerms::bareWords("The"), (Words{"the"}));
    EXPECT_EQ(ModelTerms::bareWords("An American Werewolf"), (Words{"american", "werewolf"}));
    // The article has to be a whole word; "Them" merely begins with one.
    EXPECT_EQ(ModelTerms::bareWords("Them"), (Words{"them"}));

    // Being the bare words joined without spaces, the core lets a title be compared with a name
    // that has no separators.
    EXPECT_EQ(ModelTerms::core("The Dark Knight"), "darkknight");
    EXPECT_EQ(ModelTerms::core("Amélie"), "amelie");
    EXPECT_EQ(ModelTerms::core("The"), "the");

    // Spaces, hyphens and punctuation go, but case stays, unlike in core.
    EXPECT_EQ(ModelTerms::letters("R2-D2, a droid!"), "R2D2adroid");
    EXPECT_EQ(ModelTerms::letters("é-ü ٣"), "éü٣");
}

// A year is a run of exactly four digits beginning as a year does: 1080 is passed over, and so is
// the five-digit 20201. When several qualify the last one wins, unless the title already contains
// it.
TEST(ModelTerms, YearOfAName) {
    struct Case {
        const char* name;
        // The title already known, if there is one. Its own number is not taken for the release
        // year: with "2001 A Space Odyssey" the answer is 1968, with "1968" it is 2001.
        Year title;
        Year year;
    };
    const Case cases[] = {
        {"2001.A.Space.Odyssey.1968.mkv", "2001 A Space Odyssey", "1968"},
        {"2001.A.Space.Odyssey.1968.mkv", "1968", "2001"},
        {"2001.A.Space.Odyssey.1968.mkv", std::nullopt, "1968"},
        {"Film 1080p.mkv", std::nullopt, std::nullopt},
        {"IMG_20190101_2019.mp4", std::nullopt, std::nullopt},  // camera names have none
        {"Film (2019) part 2.mkv", std::nullopt, "2019"},
        {"Film.2019.20201.mkv", std::nullopt, "2019"},
        {"Film2019.mkv", std::nullopt, "2019"},
        {"기생충.2019.mkv", std::nullopt, "2019"},
        {"فيلم ٢٠١٩ 1999.mkv", std::nullopt, "1999"},  // other digits are runs too, but no "19"
    };
    for (auto& c : cases) EXPECT_EQ(ModelTerms::year(c.name, c.title), c.year) << c.name;
}

// A proposal is grounded when its title can be found in the file name, so an invented title is
// refused. The title's core has to cover at least three quarters of the text it is found in, has
// to hold a letter, and must not be too short: "The" passes with three letters and "It" fails with
// two.
TEST(ModelTerms, GroundedProposals) {
    struct Case {
        const char* title;
        // When given, the year has to be a whole number in the name: 2008 passes, while 2009 and
        // the fragment 08 do not.
        Year year;
        const char* name;
        bool grounded;
    };
    const Case cases[] = {
        {"The Dark Knight", std::nullopt, "thedarkknight.mkv", true},        // 4*10 >= 3*13
        {"The Dark Knight", std::nullopt, "thedarkknightrises.mkv", false},  // 40 < 54
        {"The Dark Knight", std::nullopt, "The.Dark.Knight.2008.mkv", true},
        {"Dark Knight", std::nullopt, "The.Dark.Knight.2008.mkv", true},
        {"The Dark Knight", "2008", "The.Dark.Knight.2008.mkv", true},
        {"The Dark Knight", "2009", "The.Dark.Knight.2008.mkv", false},
        {"The Dark Knight", "08", "The.Dark.Knight.2008.mkv", false},
        {"It", std::nullopt, "It.2017.mkv", false},        // core too short
        {"1917", std::nullopt, "1917.2019.mkv", false},    // no letter
        {"Jaws", "1975", "jaws.mkv", false},               // the year is not in the name
        {"Knight Dark", std::nullopt, "The.Dark.Knight.mkv", false},  // order counts
        {"Heat", std::nullopt, "heated.mkv", false},       // 4*4 < 3*6: too much of the word is left over
        {"Amélie", std::nullopt, "Amelie.2001.mkv", true},
        {"Parasite", std::nullopt, "My.Parasite.mp4", true},
        {"Totally Invented", std::nullopt, "My.Parasite.mp4", false},
        {"The", std::nullopt, "The.mkv", true},
    };
    for (auto& c : cases)
        EXPECT_EQ(ModelTerms::grounded({c.title, c.year}, c.name), c.grounded) << c.title << " in " << c.name;
    // A title far longer than the name cannot be contained in it and has to give a plain false.
    EXPECT_FALSE(ModelTerms::grounded({std::string(10240, 'a'), std::nullopt}, "aaaaaaaa.mkv"));
}

// The first query is the whole title with its separators turned into single spaces. A second,
// shorter one follows when a strong tag cuts the title. An ungrounded title gives no query, but a
// wrong year alone does not sink the proposal here as it does in grounded.
TEST(ModelTerms, QueriesOfAProposal) {
    using Q = std::vector<TitleCandidate>;
    // Nothing is cut from this title, so there is one query and no duplicate of it.
    EXPECT_EQ(ModelTerms::queries({"Jaws", "1975"}, "jaws_1975_remastered.mp4"), (Q{{"Jaws", "1975"}}));
    // 1942 is among the title's own words, so it is not sent as a year as well. The strong tag
    // 1080p ends the shorter title.
    EXPECT_EQ(ModelTerms::queries({"Casablanca.1942.1080p", "1942"}, "Casablanca.1942.1080p.BluRay.x264.mkv"),
              (Q{{"Casablanca 1942 1080p", std::nullopt}, {"Casablanca 1942", std::nullopt}}));
    // A year not in the name is dropped; a strong tag cuts the title.
    EXPECT_EQ(ModelTerms::queries({"Heat  BluRay", "1994"}, "Heat.BluRay.1995.mkv"),
              (Q{{"Heat BluRay", std::nullopt}, {"Heat", std::nullopt}}));
    // A year that is one of the title's words is not kept.
    EXPECT_EQ(ModelTerms::queries({"Heat Extended 1995 Cut", "1995"}, "Heat.Extended.1995.Cut.mkv"),
              (Q{{"Heat Extended 1995 Cut", std::nullopt}}));
    // Release tags before the cut go, ordinary ones included.
    EXPECT_EQ(ModelTerms::queries({"Heat Extended Cut REMUX Now", "1995"}, "Heat.Extended.Cut.REMUX.Now.1995.mkv"),
              (Q{{"Heat Extended Cut REMUX Now", "1995"}, {"Heat", "1995"}}));
    // "Now" is no tag, so nothing is cut and one query is enough.
    EXPECT_EQ(ModelTerms::queries({"Heat Now", "1995"}, "Heat.Now.1995.mkv"), (Q{{"Heat Now", "1995"}}));
    // None of these words is in the name, so nothing is searched for.
    EXPECT_EQ(ModelTerms::queries({"Made Up Title", std::nullopt}, "Heat.1995.mkv"), Q{});
    EXPECT_EQ(ModelTerms::queries({"It", std::nullopt}, "It.2017.mkv"), Q{});
}

// The third argument is the year asked for. When present it decides alone: the film's year has to
// equal it, and the number in the middle has no say, neither 0 nor 5000. When absent, that number
// has to be at least 100, so 99 fails. A film without a year fails against a wanted one.
TEST(ModelTerms, AcceptingAFilmFoundThroughAProposal) {
    EXPECT_TRUE(ModelTerms::accepts(std::nullopt, 500, std::nullopt));
    EXPECT_FALSE(ModelTerms::accepts("1999", 99, std::nullopt));
    EXPECT_TRUE(ModelTerms::accepts("1999", 100, std::nullopt));
    EXPECT_FALSE(ModelTerms::accepts(std::nullopt, 1000, "1999"));
    EXPECT_TRUE(ModelTerms::accepts("1999", 0, "1999"));
    EXPECT_FALSE(ModelTerms::accepts("1998", 5000, "1999"));
}

TEST(ModelTerms, BaseDropsTheLastExtensionOnly) {
    EXPECT_EQ(ModelTerms::base("Film.2019.mkv"), "Film.2019");
    EXPECT_EQ(ModelTerms::base("Film"), "Film");
    // A dot at the very start does not begin an extension, so the base is not left empty.
    EXPECT_EQ(ModelTerms::base(".mkv"), ".mkv");
    // The dot belongs to the folder part, so cutting there would lose the file's own name.
    EXPECT_EQ(ModelTerms::base("a.b/Film"), "a.b/Film");
}

}  // namespace
}  // namespace orlen
