// The kernel's display connectors read from a fixture DRM root.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/DrmConnectors.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(DrmConnectors, ReadsStatusUseAndEdidAndSetsAsideWhatCannotBeRead) {
    const fs::path root = test::freshFolder("drm");
    write(root / "card0-HDMI-A-2" / "status", "connected\n");
    write(root / "card0-HDMI-A-2" / "enabled", "disabled\n");
    // The explicit length is needed because the bytes start with a zero, at which a plain literal
    // would end and leave an empty file.
    write(root / "card0-HDMI-A-2" / "edid", std::string("\x00\xff\xff\xff\xff\xff\xff\x00", 8));
    write(root / "card0-eDP-1" / "status", "connected\n");
    write(root / "card0-eDP-1" / "enabled", "enabled\n");
    write(root / "card0-DP-1" / "status", "disconnected\n");
    // The file does hold bytes, so an empty edid below proves that it was skipped.
    write(root / "card0-DP-1" / "edid", "never read");
    // Not connectors: the card itself, a render node, a stray name.
    write(root / "card0" / "status", "connected\n");
    write(root / "renderD128" / "status", "connected\n");
    write(root / "cardX-HDMI-A-9" / "status", "connected\n");
    // A status that is a folder cannot be read.
    fs::create_directories(root / "card1-DP-3" / "status");

    std::vector<std::string> problems;
    const auto list = DrmConnectors::read(root, &problems);
    // The three readable connectors come in byte order of their names, not in the order written:
    // D, H, then the lower-case e.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].connector, "DP-1");
    EXPECT_FALSE(list[0].connected());
    EXPECT_TRUE(list[0].edid.empty()) << "a disconnected connector's EDID is not read";
    EXPECT_EQ(list[1].card, "card0");
    EXPECT_EQ(list[1].connector, "HDMI-A-2");
    EXPECT_TRUE(list[1].connected());
    // Connected and in use are separate: this one has a display, but its enabled file says
    // disabled.
    EXPECT_FALSE(list[1].inUse());
    EXPECT_EQ(list[1].edid.size(), 8u);
    EXPECT_EQ(list[2].connector, "eDP-1");
    EXPECT_TRUE(list[2].inUse());
    // The unreadable connector is reported here and left out of the list. Files that are simply
    // absent, such as the EDID of eDP-1, are no problem.
    EXPECT_EQ(problems, std::vector<std::string>{"card1-DP-3: its status cannot be read"});

    // A missing root gives an empty list, and the problems argument may be left out.
    EXPECT_TRUE(DrmConnectors::read(root / "missing").empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace orlen
