// The shared-folder choice: the union of roots, refused names, and what a
// confirmed choice does to the coordinator.
#include <gtest/gtest.h>

#include "MeshFixture.hpp"
#include "Mesh/LibrarySharing.hpp"

namespace orlen {
namespace {

TEST(LibrarySharing, TheUnionKeepsEachFolderOnceInCodePointOrder) {
    // Both spellings show as the same name but differ in bytes, so a plain string comparison would
    // list one folder twice. In the case below, decomposed is already shared and composed is
    // chosen; the shared spelling is the one that stays.
    const std::string composed = "/Media/Caf\xC3\xA9";    // é as one code point
    const std::string decomposed = "/Media/Cafe\xCC\x81";  // e + combining acute
    struct Case {
        const char* what;
        std::vector<std::string> current, chosen, expected;
    };
    const Case cases[] = {
        {"a new folder sorts in", {"/Volumes/Media/Movies"}, {"/Volumes/Media/Archive"},
         {"/Volumes/Media/Archive", "/Volumes/Media/Movies"}},
        {"a folder already shared stays once", {"/A", "/B"}, {"/B"}, {"/A", "/B"}},
        {"capitals before small letters", {"/films"}, {"/Films", "/Zoo"}, {"/Films", "/Zoo", "/films"}},
        {"canonically equal paths count as one, as first written", {decomposed}, {composed}, {decomposed}},
        {"several at once, duplicates among them", {}, {"/b", "/a", "/b"}, {"/a", "/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Order counts in this comparison: Z (0x5A) comes before f (0x66), so /Zoo precedes
        // /films.
        EXPECT_EQ(LibrarySharing::unionOf(c.current, c.chosen), c.expected);
    }
}

TEST(LibrarySharing, AConfirmedChoiceRescansOnceAndRefusesNamesThatAreNotText) {
    test::Household h;
    h.make(h.setup({"/Volumes/Media/Movies"}));
    std::vector<std::string> notices;
    // The byte 0xFF never occurs in UTF-8, so the second name is refused with one notice while the
    // valid folder beside it is still stored.
    LibrarySharing::share(*h.mesh, {"/Volumes/Media/Archive", std::string("/Volumes/Bad\xFF", 14)},
                          [&](const std::string& n) { notices.push_back(n); });
    // Checked without running the main loop, so the roots must be saved before share returns.
    EXPECT_EQ(h.saves, 1);
    EXPECT_EQ(h.stored.paths, (std::vector<std::string>{"/Volumes/Media/Archive", "/Volumes/Media/Movies"}));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("not valid text"), std::string::npos);

    // Only refused names: nothing changes, nothing rescans.
    LibrarySharing::share(*h.mesh, {std::string("/x\xC0", 3)}, [&](const std::string& n) { notices.push_back(n); });
    // Both counters carry on from the first choice: saves stays at 1, while notices grows from 1
    // to 2.
    EXPECT_EQ(h.saves, 1);
    EXPECT_EQ(notices.size(), 2u);
}

}  // namespace
}  // namespace orlen
