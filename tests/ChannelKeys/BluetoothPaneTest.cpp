/*
 * Checks how rows and buttons read from a Bluetooth settings pane become a decision about a
 * remote. The target half judges titles, then answers connect, forget and confirm requests with
 * either a button to press or a reason to guide the person instead. The sight half sorts the same
 * kind of rows into a sighting and puts it into words. Both prefer to refuse when several rows
 * fit, and the expected reasons are compared as exact text. The inputs are plain values, so no
 * Bluetooth hardware is involved.
 */
#include <gtest/gtest.h>

#include "ChannelKeys/BluetoothPaneSight.hpp"
#include "ChannelKeysSelftest/BluetoothPaneSightSelftest.hpp"
#include "ChannelKeys/BluetoothPaneTarget.hpp"
#include "ChannelKeysSelftest/BluetoothPaneTargetSelftest.hpp"

using namespace orlen;
using Target = BluetoothPaneTarget;
using Sight = BluetoothPaneSight;

TEST(BluetoothPane, SelftestsHold) {
    EXPECT_EQ(BluetoothPaneTargetSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(BluetoothPaneSightSelftest::selftest(), std::vector<std::string>{});
}

TEST(BluetoothPane, RemoteLookingTitles) {
    struct Case {
        const char* title;
        bool remote;
    };
    // An address counts when it is the whole title, with colons or dashes, and not when it trails
    // other words. "Remote" alone or after known words is accepted, but "My Remote" could be
    // anything and is refused.
    const Case cases[] = {
        {"a4-83-e7-10-20-3f", true},
        {"  A4:83:E7:10:20:3F\t", true},  // trimmed of spaces and tabs
        {"A4:83:E7:10:20:3F\n", false},   // a line break is not trimmed
        {"Siri Remote", true},
        {"Apple TV Remote", true},  // remote words come before "tv"
        {"REMOTE", true},
        {"My Remote", false},
        {"Bluetooth Device", true},
        {"Unknown Device", true},
        {"Keyboard Device", false},
        {"Télécommande Siri a4:83:e7:10:20:3f", false},
        {"", false},
        {"Sam’s AirPods", false},  // curly apostrophe
        {"Sam's AirPods", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Target::looksLikeRemote(c.title), c.remote) << c.title;
}

TEST(BluetoothPane, SerialShapes) {
    struct Case {
        const char* title;
        bool possible;
    };
    // Lengths 10 to 14 are accepted, with 9 and 15 as the nearest refusals. The last row has
    // spaces around a 12-character serial and passes because they are trimmed before counting.
    const Case cases[] = {
        {"C8KX12345A", true},           // 10
        {"C8KX12345ABCDE", true},       // 14
        {"C8KX12345", false},           // 9
        {"C8KX12345ABCDEF", false},     // 15
        {"WAYTOOLONGSERIAL123", false}, // 19
        {"C8TV12345ABC", false},        // holds "tv"
        {"C8KX12345ABÉ", false},        // 12 characters, one of them not ASCII
        {" C8KX12345ABC ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Sight::couldBeARemote(c.title), c.possible) << c.title;
}

TEST(BluetoothPane, ConnectComparesUnderCanonicalEquivalence) {
    // The pane's label composed, the caller's decomposed: the same text.
    const std::vector<Target::Row> rows{{"Bluetooth Device", {"Se conn\u00e9cter"}}};
    // The press carries the caller's spelling of the label, not the pane's, so the expected text
    // is the decomposed one.
    EXPECT_EQ(Target::connect(rows, {}, "Se conne\u0301cter"), Target::Decision(Target::Press{0, "Se conne\u0301cter"}));
    // The row has a matching button, but its title was already known before, so it is not a new
    // remote.
    EXPECT_EQ(Target::connect(rows, {"Bluetooth Device"}, "Se conn\u00e9cter"),
              Target::Decision(Target::Guided{"no new remote in Bluetooth Settings yet"}));
    // An empty label matches only an empty button title.
    EXPECT_EQ(Target::connect({{"Siri Remote", {""}}}, {}, ""), Target::Decision(Target::Press{0, ""}));
    // An empty label must not act as a match for any button, or the first button in the row would
    // be pressed.
    EXPECT_EQ(Target::connect({{"Siri Remote", {"Connect"}}}, {}, ""),
              Target::Decision(Target::Guided{"no new remote in Bluetooth Settings yet"}));
}

TEST(BluetoothPane, Reasons) {
    const std::vector<Target::Row> two{{"Bluetooth Device", {"Connect"}}, {"Siri Remote", {"Connect"}}};
    // Each row would be acceptable alone; together they are refused, since pressing the first
    // could connect a stranger's device.
    EXPECT_EQ(Target::connect(two, {}, "Connect"),
              Target::Decision(Target::Guided{"2 new remotes are showing, so Orlen will not guess"}));
    // Enrolled remotes are found by title, so two rows with the same title cannot be told apart.
    EXPECT_EQ(Target::forget({{"Siri Remote", {"Forget This Device…"}}, {"Siri Remote", {"Forget This Device…"}}},
                             {"Siri Remote"}, "Forget This Device…"),
              Target::Decision(Target::Guided{"2 rows match the enrolled remote, so Orlen will not guess"}));
    EXPECT_EQ(Target::forget({{"Siri Remote", {"Disconnect"}}}, {"Siri Remote"}, "Forget This Device…"),
              Target::Decision(Target::Guided{"the enrolled remote is not listed with Forget This Device…"}));
    EXPECT_EQ(Target::forget({}, {}, "Forget This Device…"),
              Target::Decision(Target::Guided{"no enrolled remote to look for"}));
    // The lower-case question still names the remote, so the check gets as far as the buttons and
    // fails there.
    EXPECT_EQ(Target::confirmForget("forget “Siri Remote”?", {"Siri Remote"}, "Forget Device", {"Cancel"}),
              Target::Decision(Target::Guided{"the confirmation has no Forget Device button"}));
    // An empty enrolled title is contained in any text; it must not count as being named, or the
    // removal of the AirPods would be confirmed.
    EXPECT_EQ(Target::confirmForget("forget “AirPods”?", {""}, "Forget Device", {"Forget Device"}),
              Target::Decision(Target::Guided{"the confirmation does not name the enrolled remote"}));
}

TEST(BluetoothPane, StatusMatchIgnoresCase) {
    const std::vector<Sight::DeviceRow> rows{{"C8KX12345ABC", "not connected · Battery 40%", {}}};
    // The status is found inside the longer detail text, with case ignored, so the battery part
    // does not get in the way.
    EXPECT_EQ(Sight::read({}, rows, {}, "Connect", "Not Connected"),
              Sight::Sighting(Sight::RememberedDisconnected{"C8KX12345ABC"}));
    // Without a status text to match, the row is only seen.
    EXPECT_EQ(Sight::read({}, rows, {}, "Connect", ""), Sight::Sighting(Sight::UnidentifiedOnScreen{"C8KX12345ABC"}));
}

TEST(BluetoothPane, TextsCarryTheTitle) {
    const Sight::Sighting several = Sight::SeveralCandidates{{"Remote", "Siri Remote"}};
    EXPECT_EQ(Sight::words(several), "2 devices could be your remote (Remote, Siri Remote), so Orlen will not guess.");
    const Sight::Sighting connectable = Sight::Connectable{"T"};
    EXPECT_EQ(Sight::words(connectable), "Bluetooth sees “T”, ready to connect. Orlen is connecting it.");
    const Sight::Sighting asleep = Sight::RememberedDisconnected{"T"};
    EXPECT_EQ(Sight::nextStep(asleep),
              "Press any button on the remote to wake it. If nothing happens, connect “T” in Bluetooth Settings.");
}

TEST(BluetoothPane, AppleIdentity) {
    struct Case {
        std::vector<int> companies;
        const char* modalias;
        bool apple;
    };
    // Either source is enough: 0x004C among the company numbers, or a modalias with a fitting
    // vendor and product. Apple's vendor number is 004C over Bluetooth and 05AC over USB, and hex
    // digits match in either case. The right product under another vendor fails, and so does a
    // vendor with no product after it.
    const Case cases[] = {
        {{0x004C}, "", true},
        {{0x0006, 0x004C}, "", true},
        {{0x0006}, "", false},
        {{}, "bluetooth:v004Cp0315d0100", true},
        {{}, "usb:v05ACp026Dd0001", true},
        {{}, "usb:v05acp0266d0001", true},
        {{}, "bluetooth:v004Cp0267d0100", false},  // an Apple keyboard, not a remote
        {{}, "bluetooth:v046Dp0315d0100", false},
        {{}, "bluetooth:v004C", false},
        {{}, "garbage", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Target::identifiesAsAppleRemote(c.companies, c.modalias), c.apple) << c.modalias;
}
