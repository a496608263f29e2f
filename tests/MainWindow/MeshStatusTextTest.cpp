/*
 * Compares whole mark-and-text values for fixed inputs, so a changed word, ellipsis or plural
 * fails here.
 */
#include <gtest/gtest.h>

#include "MainWindow/MeshStatusBar.hpp"

namespace orlen {
namespace {

TEST(MeshStatusText, EachStatusReadsAsTheBarShowsIt) {
    using S = MeshCoordinator::Status;
    using M = MeshStatusText::Mark;
    // The second number of Serving picks the noun: 1 gives "film", 0 and 2 give "films". Its
    // first, 52000, does not reach the text.
    struct Case {
        S status;
        MeshStatusText::Status shown;
    } cases[] = {
        {S{S::Idle{}}, {M::none, "Starting up\u2026"}},
        {S{S::Indexing{"Movies"}}, {M::spinner, "Reading Movies\u2026"}},
        {S{S::Enriching{3, 120}}, {M::spinner, "Looking up titles and artwork, 3 of 120\u2026"}},
        {S{S::Serving{52000, 1}}, {M::onlineDot, "Sharing 1 of your own film"}},
        {S{S::Serving{52000, 0}}, {M::onlineDot, "Sharing 0 of your own films"}},
        {S{S::Serving{52000, 2}}, {M::onlineDot, "Sharing 2 of your own films"}},
        {S{S::Failed{"Port 52000 is taken: Address in use."}},
         {M::offlineDot, "Not sharing yet: Port 52000 is taken: Address in use."}},
    };
    for (const auto& c : cases) EXPECT_EQ(MeshStatusText::status(c.status), c.shown) << c.shown.text;
}

TEST(MeshStatusText, TheFamilyPartNeverShowsTheSweepsAge) {
    // The flag outranks the age: with false, 1000 is ignored. With true, a missing age reads as a
    // search under way, and 1 and 1e9 give the same words.
    EXPECT_EQ(MeshStatusText::family(false, 1000.0), "family not looked for yet");
    EXPECT_EQ(MeshStatusText::family(true, std::nullopt), "looking for family\u2026");
    EXPECT_EQ(MeshStatusText::family(true, 1.0), "family checked just now");
    EXPECT_EQ(MeshStatusText::family(true, 1e9), "family checked just now");
}

}  // namespace
}  // namespace orlen
