// Which libraries a sweep lists as reachable and which names as offline.
#include <gtest/gtest.h>

#include "MediaShell/MeshComposition.hpp"

namespace orlen {
namespace {

PeerLibrary lib(std::string name, std::string base = "http://10.0.0.1:1") { return {std::move(name), std::move(base), {}}; }

TEST(MeshComposition, ReachableAndOfflineNames) {
    using R = MeshComposition::Result;
    // The own library comes first, then the peers in the order given, and a seen name that none of
    // them bears is offline: Den with peer Attic and seen Den, Attic and Cellar leaves Cellar. A
    // peer named like the own library is dropped, but two peers that share a name both stay.
    struct Case {
        std::optional<PeerLibrary> mine;
        std::vector<PeerLibrary> peers;
        std::set<std::string> seen;
        R want;
    } cases[] = {
        {std::nullopt, {}, {}, R{}},
        {std::nullopt, {}, {"Den", "Attic"}, R{{}, {"Attic", "Den"}}},
        {lib("Den"), {lib("Den", "http://10.0.0.7:1"), lib("Attic")}, {}, R{{"Den", "Attic"}, {}}},
        {lib("Den"), {lib("Attic")}, {"Den", "Attic", "Cellar"}, R{{"Den", "Attic"}, {"Cellar"}}},
        {lib("Den"), {lib("den")}, {"Den", "den"}, R{{"Den", "den"}, {}}},
        {std::nullopt, {lib("Den")}, {"den", "Den"}, R{{"Den"}, {"den"}}},
        {lib("Zed"), {lib("Cellar"), lib("Attic")}, {}, R{{"Zed", "Cellar", "Attic"}, {}}},
        {std::nullopt, {lib("Attic"), lib("Attic")}, {"Attic"}, R{{"Attic", "Attic"}, {}}},
        // Canonically equal spellings are one name.
        {lib("Caf\xc3\xa9"), {lib("Cafe\xcc\x81"), lib("Den")}, {"Cafe\xcc\x81", "Basement"}, R{{"Caf\xc3\xa9", "Den"}, {"Basement"}}},
        // One spelling of the two stands for both.
        {std::nullopt, {}, {"Cafe\xcc\x81", "Caf\xc3\xa9", "basement", "Basement"}, R{{}, {"Basement", "Cafe\xcc\x81", "basement"}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto& c = cases[i];
        // Only names are compared here, so this loop cannot tell which of two libraries with one
        // name was kept; the checks after it look at address and entries.
        EXPECT_EQ(MeshComposition::names(MeshComposition::compose(c.mine, c.peers, c.seen)), c.want) << "case " << i;
    }
    // The libraries pass through unchanged.
    auto own = lib("Den", "http://127.0.0.1:5000");
    own.entries.push_back(MeshEntry{"a", "A", "video", 3, {}, {}, {}, {}, {}});
    auto composed = MeshComposition::compose(own, {lib("Den", "http://10.0.0.7:1")}, {});
    ASSERT_EQ(composed.first.size(), 1u);
    // Both libraries are called Den. The loopback address shows that the own one won over the
    // peer.
    EXPECT_EQ(composed.first[0].base, "http://127.0.0.1:5000");
    EXPECT_EQ(composed.first[0].entries, own.entries);
}

}  // namespace
}  // namespace orlen
