/*
 * Checks the rule that decides, from a yes/no flag and two optional port numbers, whether an
 * earlier install is adopted: one port above 1024 is enough, and a set flag overrides both.
 */
#include <gtest/gtest.h>

#include "ChannelKeys/LocalNetworkAdoption.hpp"

namespace orlen {
namespace {

TEST(LocalNetworkAdoption, APortAboveThePrivilegedRangeProvesAnEarlierInstall) {
    using P = std::optional<std::int64_t>;
    struct Case {
        bool asked;
        P mesh, remote;
        bool adopts;
    } cases[] = {
        {false, std::nullopt, std::nullopt, false},  // a new computer
        {false, 52671, std::nullopt, true},
        {false, std::nullopt, 1025, true},
        {false, std::nullopt, 1024, false},          // the privileged edge proves nothing
        {false, 1024, 1024, false},
        {false, 0, -7, false},                       // "any port" and junk
        {true, 52671, 1025, false},                  // already answered: nothing to set
    };
    // value_or(-1) only makes an absent port printable in the failure text; the rule itself
    // receives the empty optional.
    for (const auto& c : cases)
        EXPECT_EQ(LocalNetworkAdoption::adopts(c.asked, c.mesh, c.remote), c.adopts)
            << c.asked << " " << c.mesh.value_or(-1) << " " << c.remote.value_or(-1);
    // checks() reports as text, so a line counts as a success only by its "PASS " prefix.
    for (const auto& line : LocalNetworkAdoption::checks()) EXPECT_TRUE(line.starts_with("PASS ")) << line;
}

}  // namespace
}  // namespace orlen
