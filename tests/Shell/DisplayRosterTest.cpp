// The screens' roster apart from the display server: EDID names and keys,
// the kernel's connector names and the DRM folder lookup, names and keys
// when the EDID is missing or truncated, mirrored screens and two
// televisions of one name.
#include <gtest/gtest.h>

#include <fstream>

#include "ChannelKeys/TelevisionScreenChoice.hpp"
#include "Shell/DisplayRoster.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Builds a 128-byte EDID base block: the fixed 8-byte header, then the identity bytes 8 to 15 that
// the expected keys are made of. Maker bytes 4D D9 give "4dd9", product bytes 7C 07 read low byte
// first give "77c", and the serial, also low byte first, gives "1010101", or "1010102" when
// `serial` is 0x02. The checksum byte stays zero and does not match the block, so the expectations
// hold only while the parser does not check it.
std::vector<std::uint8_t> edid(const std::string& name, std::uint8_t serial = 0x01) {
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                 0x4D, 0xD9, 0x7C, 0x07, serial, 0x01, 0x01, 0x01};
    std::copy(std::begin(head), std::end(head), e.begin());
    if (!name.empty()) {
        // A range-limits descriptor first, then the name.
        e[57] = 0xFD;
        // Descriptors are 18 bytes long and start at byte 54, so the second starts at 72, with its
        // type at 75 and its text at 77. Putting the name second makes the parser walk past a
        // descriptor of another type.
        e[75] = 0xFC;
        // A name shorter than 13 bytes ends in a line feed and is padded with spaces. One of
        // exactly 13, like "DELL U2723QE " below, has no terminator, and its trailing space must
        // be trimmed.
        for (std::size_t i = 0; i < 13; ++i) e[77 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0A : 0x20);
    }
    return e;
}

void write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(DisplayRoster, EdidKeysAndNames) {
    EXPECT_EQ(DisplayRoster::edidKey(edid("SONY TV  *30")), std::optional<std::string>("4dd9-77c-1010101"));
    EXPECT_EQ(DisplayRoster::edidName(edid("SONY TV  *30")), std::optional<std::string>("SONY TV  *30"));
    EXPECT_EQ(DisplayRoster::edidName(edid("DELL U2723QE ")), std::optional<std::string>("DELL U2723QE"));
    EXPECT_EQ(DisplayRoster::edidName(edid("")), std::nullopt);  // no name descriptor
    auto truncated = edid("SONY TV");
    // Sixty bytes keep the identity at 8 to 15 but cut off the name descriptor at 72, so the key
    // survives and the name does not.
    truncated.resize(60);
    EXPECT_EQ(DisplayRoster::edidName(truncated), std::nullopt);
    EXPECT_EQ(DisplayRoster::edidKey(truncated), std::optional<std::string>("4dd9-77c-1010101"));
    EXPECT_EQ(DisplayRoster::edidKey({0x01, 0x02}), std::nullopt);
    auto header = edid("X");
    header[1] = 0xFE;
    EXPECT_EQ(DisplayRoster::edidKey(header), std::nullopt);
    EXPECT_EQ(DisplayRoster::edidName(header), std::nullopt);
}

TEST(DisplayRoster, ConnectorsAndTheirKernelNames) {
    struct Case {
        const char* connector;
        bool builtin;
        const char* kernel;
    } cases[] = {{"eDP-1", true, "eDP-1"},   {"LVDS-1", true, "LVDS-1"}, {"DSI-1", true, "DSI-1"},
                 {"HDMI-1", false, "HDMI-A-1"}, {"HDMI-A-2", false, "HDMI-A-2"}, {"DP-2", false, "DP-2"},
                 {"HDMI-", false, "HDMI-"}, {"screen", false, "screen"}};
    // HDMI-1 gains the kernel's "A-" because a number follows the dash; HDMI-A-2 already has it
    // and "HDMI-" has no number, so both come back unchanged.
    for (auto& c : cases) {
        EXPECT_EQ(DisplayRoster::builtinConnector(c.connector), c.builtin) << c.connector;
        EXPECT_EQ(DisplayRoster::kernelConnector(c.connector), c.kernel) << c.connector;
    }
    EXPECT_EQ(DisplayRoster::idOf("HDMI-1"), DisplayRoster::idOf("HDMI-1"));
    EXPECT_NE(DisplayRoster::idOf("HDMI-1"), DisplayRoster::idOf("HDMI-2"));
}

TEST(DisplayRoster, NamesFromTheEdidTheModelOrTheConnector) {
    const fs::path drm = test::freshFolder("drm");
    write(drm / "card0-HDMI-A-1" / "edid", edid("SONY TV  *30"));
    // A lookup by prefix could stop at this folder for HDMI-1; the whole connector name has to
    // match.
    write(drm / "card0-HDMI-A-10" / "edid", edid("WRONG ONE"));
    write(drm / "card1-DP-3" / "edid", {0x00, 0xFF});  // truncated
    fs::create_directories(drm / "card0-DP-4");         // connector with no EDID file
    DisplayRoster roster(drm);
    // HDMI-1 and DP-3 share a rectangle and count as mirrored, while eDP-1 ends at x 1920 where
    // they begin, and touching is not overlap. DP-5 has no folder and brings its EDID bytes with
    // it.
    auto entries = roster.build({
        {"eDP-1", {0, 0, 1920, 1200}, "", {}, nullptr},
        {"HDMI-1", {1920, 0, 1280, 720}, "", {}, nullptr},
        {"DP-3", {1920, 0, 1280, 720}, "LG TV", {}, nullptr},
        {"DP-4", {3200, 0, 800, 600}, "", {}, nullptr},
        {"DP-5", {4000, 0, 800, 600}, "", edid("SONY TV  *30", 0x02), nullptr},
    });
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].builtin);
    EXPECT_EQ(entries[0].name, "eDP-1");
    EXPECT_EQ(entries[0].key, "conn:eDP-1");
    EXPECT_FALSE(entries[0].mirrored);
    EXPECT_EQ(entries[1].name, "SONY TV  *30");
    EXPECT_EQ(entries[1].key, "4dd9-77c-1010101");
    EXPECT_TRUE(entries[1].mirrored);
    EXPECT_EQ(entries[2].name, "LG TV");  // the truncated EDID gives neither name nor key
    EXPECT_EQ(entries[2].key, "conn:DP-3");
    EXPECT_TRUE(entries[2].mirrored);
    EXPECT_EQ(entries[3].name, "DP-4");
    EXPECT_EQ(entries[3].key, "conn:DP-4");
    // Two televisions of one name: the keys and ids still tell them apart,
    // and the screen choice takes the first.
    EXPECT_EQ(entries[4].name, "SONY TV  *30");
    EXPECT_EQ(entries[4].key, "4dd9-77c-1010102");
    EXPECT_NE(entries[1].id, entries[4].id);
    auto pick = TelevisionScreenChoice::choose(DisplayRoster::displays(entries), std::string("SONY TV  *30"));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->id, entries[1].id);
    // The result points into `entries` itself, so it lasts only as long as that vector is left
    // alone.
    EXPECT_EQ(DisplayRoster::named(entries, "SONY TV  *30"), &entries[1]);
}

TEST(DisplayRoster, RectangleText) {
    EXPECT_EQ((ScreenRect{1920, 0, 1280, 720}).text(), "{{1920, 0}, {1280, 720}}");
    EXPECT_TRUE((ScreenRect{0, 0, 10, 10}).intersects({9, 9, 5, 5}));
    // The right edge is exclusive: x 10 is the first column outside a rectangle 10 wide.
    EXPECT_FALSE((ScreenRect{0, 0, 10, 10}).intersects({10, 0, 5, 5}));
    EXPECT_FALSE((ScreenRect{0, 0, 0, 0}).intersects({0, 0, 5, 5}));
}

}  // namespace
}  // namespace orlen
