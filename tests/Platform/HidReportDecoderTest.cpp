#include "Platform/HidReportDecoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace orlen;
using Bytes = std::vector<std::uint8_t>;
using Change = HidReportDecoder::Change;

namespace {

// A remote as the kernel shows it: a Consumer array (Menu, arrows, Home,
// volume, power), the two Generic Desktop buttons, a touch surface on the
// Digitizer page with an extended usage for X, and a vendor collection kept
// inside push/pop. Usage 0 of an array is an empty slot.
const Bytes remoteDescriptor = {
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // Consumer, Consumer Control, collection
    0x85, 0x01,                                // report 1
    0x15, 0x00, 0x26, 0xFF, 0x03,              // logical 0...1023
    0x19, 0x00, 0x2A, 0xFF, 0x03,              // usages 0...0x3FF
    0x75, 0x10, 0x95, 0x02, 0x81, 0x00,        // 2 x 16 bits, data array
    0xC0,
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01,        // Generic Desktop, System Control
    0x85, 0x02,                                // report 2
    0x15, 0x00, 0x25, 0x01, 0x09, 0x80, 0x09, 0x86,
    0x75, 0x01, 0x95, 0x02, 0x81, 0x02,        // 2 x 1 bit, variable
    0x95, 0x06, 0x81, 0x03,                    // 6 bits padding
    0xC0,
    0x05, 0x0D, 0x09, 0x05, 0xA1, 0x01,        // Digitizer, Touch Pad
    0x85, 0x03,                                // report 3
    0x09, 0x42, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02,   // Tip Switch
    0x95, 0x07, 0x81, 0x03,
    0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F,        // logical -32768...32767
    0x0B, 0x30, 0x00, 0x01, 0x00,              // extended usage: Generic Desktop X
    0x75, 0x10, 0x95, 0x01, 0x81, 0x02,
    0xA4,                                      // push
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,  // vendor page 0xFF00
    0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,
    0xC0,
    0xB4,                                      // pop: back to Digitizer and report 3
    0x85, 0x04, 0x09, 0x48, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02,  // Width, still in report 4
    0xC0,
};

HidReportDecoder remote() {
    auto parsed = HidReportDecoder::parse(remoteDescriptor);
    EXPECT_EQ(parsed.error, "");
    return std::move(*parsed.decoder);
}

}  // namespace

TEST(HidReportDecoder, DeclaredLengthsPerReportId) {
    const auto d = remote();
    EXPECT_TRUE(d.usesReportIds());
    EXPECT_EQ(d.length(1), 5u);  // id + 2 x 16 bits
    EXPECT_EQ(d.length(2), 2u);
    EXPECT_EQ(d.length(3), 4u);
    EXPECT_EQ(d.length(4), 3u);
    EXPECT_EQ(d.length(9), std::nullopt);
}

TEST(HidReportDecoder, ReportsBecomeElementChanges) {
    struct Step {
        const char* what;
        Bytes read;
        std::vector<Change> changes;
    };
    auto d = remote();
    const std::vector<Step> steps = {
        {"Menu Down appears", {1, 0x43, 0, 0, 0}, {{0x0C, 0x43, 1}}},
        {"the same report again changes nothing", {1, 0x43, 0, 0, 0}, {}},
        {"Down leaves as Menu Up joins volume up", {1, 0xE9, 0, 0x42, 0}, {{0x0C, 0x43, 0}, {0x0C, 0x42, 1}, {0x0C, 0xE9, 1}}},
        {"AC Home and power in the two slots", {1, 0x23, 0x02, 0x30, 0}, {{0x0C, 0x42, 0}, {0x0C, 0xE9, 0}, {0x0C, 0x30, 1}, {0x0C, 0x223, 1}}},
        {"everything released", {1, 0, 0, 0, 0}, {{0x0C, 0x30, 0}, {0x0C, 0x223, 0}}},
        {"System Control then App Menu", {2, 0x01}, {{0x01, 0x80, 1}}},
        {"", {2, 0x02}, {{0x01, 0x80, 0}, {0x01, 0x86, 1}}},
        {"touch with a negative X", {3, 0x01, 0x38, 0xFF}, {{0x0D, 0x42, 1}, {0x01, 0x30, -200}}},
        // pop brings back the Digitizer page and its signed range
        {"vendor byte and width after pop", {4, 0x7F, 0x90}, {{0xFF00, 0x01, 0x7F}, {0x0D, 0x48, -112}}},
        {"two reports in one read", {2, 0x00, 1, 0x44, 0, 0, 0}, {{0x01, 0x86, 0}, {0x0C, 0x44, 1}}},
    };
    for (const auto& step : steps) {
        const auto out = d.decode(step.read);
        EXPECT_EQ(out.changes, step.changes) << step.what;
        EXPECT_EQ(out.error, std::nullopt) << step.what;
    }
}

TEST(HidReportDecoder, ReportsWithoutIds) {
    // A plain keyboard-like array: no report id byte, 8-bit slots.
    const Bytes desc = {0x05, 0x0C, 0x15, 0x00, 0x25, 0xFF, 0x19, 0x00, 0x29, 0xFF,
                        0x75, 0x08, 0x95, 0x01, 0x81, 0x00};
    auto parsed = HidReportDecoder::parse(desc);
    ASSERT_TRUE(parsed.decoder) << parsed.error;
    EXPECT_FALSE(parsed.decoder->usesReportIds());
    EXPECT_EQ(parsed.decoder->length(0), 1u);
    EXPECT_EQ(parsed.decoder->decode(Bytes{0xE9}).changes, (std::vector<Change>{{0x0C, 0xE9, 1}}));
    EXPECT_EQ(parsed.decoder->decode(Bytes{0xE9, 0x00}).changes, (std::vector<Change>{{0x0C, 0xE9, 0}}));
}

TEST(HidReportDecoder, BadReadsKeepWhatCameBefore) {
    auto d = remote();
    auto out = d.decode(Bytes{2, 0x01, 1, 0x43});  // second report cut short
    EXPECT_EQ(out.changes, (std::vector<Change>{{0x01, 0x80, 1}}));
    ASSERT_TRUE(out.error);
    EXPECT_NE(out.error->find("short report"), std::string::npos) << *out.error;

    out = d.decode(Bytes{7, 0, 0});
    EXPECT_TRUE(out.changes.empty());
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, "unknown report id 7");
}

TEST(HidReportDecoder, HostileDescriptorsAreRefusedWithAReason) {
    struct Case {
        const char* what;
        Bytes desc;
        const char* reason;
    };
    Bytes deepPush(9, 0xA4);
    const Bytes input = {0x75, 0x08, 0x95, 0x01, 0x81, 0x02};
    deepPush.insert(deepPush.end(), input.begin(), input.end());
    const std::vector<Case> cases = {
        {"push overflow", deepPush, "push nested deeper than 8"},
        {"pop without push", {0xB4, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "pop without a push"},
        {"usage minimum above maximum", {0x05, 0x0C, 0x19, 0x50, 0x29, 0x40, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00},
         "usage minimum 0xc0050 is above maximum 0xc0040"},
        {"report count 65535", {0x75, 0x08, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02}, "report count 65535 is over 1024"},
        {"report size 64", {0x75, 0x40, 0x95, 0x01, 0x81, 0x02}, "report size 64 is over 32 bits"},
        {"report id 0", {0x85, 0x00, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "report id 0 is outside 1...255"},
        {"end without collection", {0xC0}, "end of a collection that was never opened"},
        {"item cut short", {0x75, 0x08, 0x96, 0x01}, "item 0x96 cut short at byte 2"},
        {"no input report", {0x05, 0x01}, "no input report"},
        {"input of zero bits", {0x75, 0x00, 0x95, 0x04, 0x81, 0x02}, "no input report"},
        {"usage range too wide", {0x1B, 0, 0, 0x0C, 0, 0x2B, 0xFF, 0xFF, 0x0C, 0, 0x75, 8, 0x95, 1, 0x81, 0}, "usage range wider than 4096"},
    };
    for (const auto& c : cases) {
        const auto parsed = HidReportDecoder::parse(c.desc);
        EXPECT_FALSE(parsed.decoder) << c.what;
        EXPECT_EQ(parsed.error, c.reason) << c.what;
    }
}
