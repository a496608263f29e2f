// The frame's switches that no launch test reaches: the modal quit probe's
// exact "1" and the links probe's list split at spaces.
#include <gtest/gtest.h>

#include "ShellVerify/ShellVerify.hpp"

namespace orlen {
namespace {

TEST(ShellVerify, ProbesFromTheirVariables) {
    using Links = std::optional<std::vector<std::string>>;
    struct Row {
        const char* name;
        EnvMap env;
        bool modalQuit;
        Links links;
    };
    const Row rows[] = {
        {"nothing set", {}, false, std::nullopt},
        {"modal quit exactly 1", {{ShellVerify::modalQuitVariable, "1"}}, true, std::nullopt},
        {"modal quit not exactly 1", {{ShellVerify::modalQuitVariable, "true"}}, false, std::nullopt},
        {"links probe without links", {{ShellVerify::probeLinksVariable, ""}}, false, Links(std::vector<std::string>{})},
        {"links split at spaces, runs of spaces skipped",
         {{ShellVerify::probeLinksVariable, " orlen://home  orlen://channel/udio "}},
         false,
         Links(std::vector<std::string>{"orlen://home", "orlen://channel/udio"})},
    };
    for (const auto& row : rows) {
        auto v = ShellVerify::read(row.env);
        EXPECT_EQ(v.modalQuitProbe, row.modalQuit) << row.name;
        EXPECT_EQ(v.probeLinks, row.links) << row.name;
    }
}

}  // namespace
}  // namespace orlen
