/*
 * Checks how the rows read from the Bluetooth settings pane, together with the names of attached
 * remotes, are turned into one sighting. A table compares whole sightings, and loops then try
 * titles that must not pass for a remote and rows that must not count as connectable. The last
 * loop confirms that each kind of sighting has text to show.
 */
#include "ChannelKeysSelftest/BluetoothPaneSightSelftest.hpp"

namespace orlen {

std::vector<std::string> BluetoothPaneSightSelftest::selftest() {
    std::vector<std::string> failures;
    const DeviceRow keyboard{"Magic Keyboard", "Connected", {"Disconnect"}};
    const DeviceRow serial{"C8KX12345ABC", "Not Connected", {}};
    const DeviceRow unnamed{"Bluetooth Device", "", {}};
    const DeviceRow earbuds{"Sam's AirPods Pro", "Not Connected", {"Connect"}};
    // Fixes the button and status labels so that cases vary only in devices. Rows given as nullopt
    // stand for a pane that could not be read, which differs from a pane with no rows.
    auto look = [](std::vector<std::string> attached, std::optional<std::vector<DeviceRow>> rows,
                   std::vector<std::string> atStart = {}) {
        return read(attached, rows, atStart, "Connect", "Not Connected");
    };
    struct Case {
        const char* name;
        Sighting got;
        Sighting expected;
    };
    // Several expectations depend on order: an attached remote wins even over an unreadable pane,
    // and names come out sorted, so "Remote" precedes "Siri Remote". An unnamed device with a
    // Connect button is connectable when absent from atStart and merely unidentified when listed
    // there.
    const std::vector<Case> cases{
        {"remembered serial", look({}, {{keyboard, serial}}), RememberedDisconnected{serial.title}},
        {"unnamed device on screen", look({}, {{keyboard, unnamed}}), UnidentifiedOnScreen{"Bluetooth Device"}},
        {"attached remote", look({"Siri Remote"}, {{keyboard, serial}}), Attached{"Siri Remote"}},
        {"new unnamed device with Connect",
         look({}, {{keyboard, {"Bluetooth Device", "", {"Connect"}}}}, {keyboard.title}),
         Connectable{"Bluetooth Device"}},
        {"earbuds", look({}, {{keyboard, earbuds}}), NothingYet{}},
        {"unreadable", look({}, std::nullopt), PaneUnreadable{}},
        {"attached outranks unreadable", look({"Siri Remote"}, std::nullopt), Attached{"Siri Remote"}},
        {"first attached name", look({"Siri Remote", "Remote"}, {{}}), Attached{"Remote"}},
        {"two candidates",
         look({}, {{{"Siri Remote", "Not Connected", {}}, {"Remote", "Not Connected", {}}}}),
         SeveralCandidates{{"Remote", "Siri Remote"}}},
        {"serial with Connect", look({}, {{{serial.title, "", {"Connect"}}}}), UnidentifiedOnScreen{serial.title}},
        {"known unnamed with Connect",
         look({}, {{{"Bluetooth Device", "", {"Connect"}}}}, {"Bluetooth Device"}),
         UnidentifiedOnScreen{"Bluetooth Device"}},
    };
    for (const auto& c : cases)
        if (c.got != c.expected) failures.push_back(std::string("sight: ") + c.name);

    // The last title uses a typographic apostrophe, so recognizing an owner's name must not depend
    // on the plain one.
    for (const char* title : {"Mobile Phone", "Sam's AirPods", "65\" TV", "Someone’s Keyboard"})
        if (look({}, {{{title, "Not Connected", {}}}}) != Sighting{NothingYet{}})
            failures.push_back(std::string("sight: a non-remote was taken for one (") + title + ")");
    // Two of these rows have no buttons and the third offers only Disconnect, so there is nothing
    // to press that would connect them.
    for (const DeviceRow& r : {serial, unnamed, DeviceRow{"Siri Remote", "Not Connected", {"Disconnect"}}})
        if (std::holds_alternative<Connectable>(look({}, {{r}})))
            failures.push_back("sight: a row without a usable Connect was connectable (" + r.title + ")");
    // Each title breaks the serial pattern in one way: letters only, digits only, a space, lower
    // case, 6 characters and 19 characters. The accepted example mixes capitals and digits in 12.
    for (const char* title : {"ABCDEFGHIJ", "1234567890", "C8KX1 2345ABC", "c8kx12345abc", "SHORT1", "WAYTOOLONGSERIAL123"})
        if (couldBeARemote(title)) failures.push_back(std::string("sight: a non-serial could be a remote (") + title + ")");
    if (!couldBeARemote(serial.title)) failures.push_back("sight: a serial number could not be a remote");

    // Holds one of each kind used above. A new kind has to be added here by hand, or its wording
    // goes unchecked.
    const std::vector<Sighting> all{Attached{"Siri Remote"}, Connectable{"x"},       RememberedDisconnected{"x"},
                                    UnidentifiedOnScreen{"x"},  SeveralCandidates{{"a", "b"}}, NothingYet{},
                                    PaneUnreadable{}};
    // The number in the failure line is the zero-based position in that list.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (words(all[i]).empty() || nextStep(all[i]).empty())
            failures.push_back("sight: sighting " + std::to_string(i) + " has no words or no next step");
    return failures;
}

}  // namespace orlen
