/*
 * Checks which button, if any, may be pressed in the Bluetooth settings pane to connect a new
 * remote, forget an enrolled one or confirm the forgetting. Controls compare the exact row and
 * label, while decoys require only that nothing is pressed. The decoys hold the central rule: when
 * the match is missing or ambiguous, the person is guided and no button is guessed.
 */
#include "ChannelKeysSelftest/BluetoothPaneTargetSelftest.hpp"

namespace orlen {

std::vector<std::string> BluetoothPaneTargetSelftest::selftest() {
    std::vector<std::string> failures;
    const std::string connectLabel = "Connect";
    const std::string forgetLabel = "Forget This Device…";
    const Row keyboard{"Magic Keyboard", {"Disconnect"}};
    const Row earbuds{"Sam's AirPods Pro", {"Connect"}};
    const Row address{"a4-83-e7-10-20-3f", {"Connect"}};
    const Row unnamed{"Bluetooth Device", {"Connect"}};
    // True for a press of any row or label, so a decoy fails whichever button was chosen.
    auto pressed = [](const Decision& d) { return std::holds_alternative<Press>(d); };

    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::string> presentAtStart;
        std::string label;
        Decision expected;
    };
    // A Press carries the row's position: the address row follows the keyboard and the earbuds,
    // hence 2. The earbuds also offer Connect but were there at the start. In the localised case
    // the first title merely contains an address, so the row that is nothing but an address wins,
    // at position 1.
    const std::vector<Case> controls{
        {"new address row beside known devices", {keyboard, earbuds, address}, {keyboard.title, earbuds.title}, connectLabel,
         Press{2, connectLabel}},
        {"new unnamed device", {keyboard, unnamed}, {keyboard.title}, connectLabel, Press{1, connectLabel}},
        {"localised pane",
         {{"Télécommande Siri A4:83:E7:10:20:3F", {"Se connecter"}}, {"A4:83:E7:10:20:3F", {"Se connecter"}}},
         {},
         "Se connecter",
         Press{1, "Se connecter"}},
    };
    for (const auto& c : controls)
        if (connect(c.rows, c.presentAtStart, c.label) != c.expected)
            failures.push_back(std::string("pane control: ") + c.name + " was not pressed");

    // Two equally good new rows cancel each other out, whether they look alike or one is an
    // address and the other a named remote. A row already present at the start is not new, even if
    // its title would otherwise qualify. A serial number is not enough to press on here, although
    // the pane sighting rules accept one as a possible remote.
    const std::vector<Case> decoys{
        {"known address row", {address}, {address.title}, connectLabel, Guided{}},
        {"two new remotes", {unnamed, unnamed}, {}, connectLabel, Guided{}},
        {"a phone", {{"Mobile Phone", {"Connect"}}}, {}, connectLabel, Guided{}},
        {"earbuds", {keyboard, {"Sam's AirPods", {"Connect"}}}, {keyboard.title}, connectLabel, Guided{}},
        {"a keyboard", {{"Someone's Keyboard", {"Connect"}}}, {}, connectLabel, Guided{}},
        {"a television", {{"55\" TV", {"Connect"}}}, {}, connectLabel, Guided{}},
        {"known unnamed device", {unnamed}, {unnamed.title}, connectLabel, Guided{}},
        {"address and remote both new", {address, {"Siri Remote", {"Connect"}}}, {}, connectLabel, Guided{}},
        {"remote without Connect", {{"Siri Remote", {"Disconnect"}}}, {}, connectLabel, Guided{}},
        {"serial number", {{"C8KX12345ABC", {"Connect"}}}, {}, connectLabel, Guided{}},
    };
    for (const auto& c : decoys)
        if (pressed(connect(c.rows, c.presentAtStart, c.label)))
            failures.push_back(std::string("pane decoy: ") + c.name + " and Orlen guessed");

    const std::vector<Row> forgetRows{keyboard, {"Siri Remote", {forgetLabel}}};
    // Two names are enrolled but only one matches a row, so the choice is still unique and row 1
    // is pressed.
    if (forget(forgetRows, {"Siri Remote", "a4-83-e7-10-20-3f"}, forgetLabel) != Decision{Press{1, forgetLabel}})
        failures.push_back("pane control: the enrolled remote was not forgotten");
    // Both rows carry the enrolled name, and forgetting the wrong one could not be told apart, so
    // neither may be pressed.
    if (pressed(forget({{"Siri Remote", {forgetLabel}}, {"Siri Remote", {forgetLabel}}}, {"Siri Remote"}, forgetLabel)))
        failures.push_back("pane decoy: two rows of the remote and Orlen guessed");
    if (pressed(forget(forgetRows, {}, forgetLabel)))
        failures.push_back("pane decoy: no enrolled remote and Orlen forgot one");

    const std::string question = "Are you sure you want to forget “Siri Remote”?";
    const std::vector<std::string> buttons{"Cancel", "Forget Device"};
    // The confirmation button belongs to no row, so the position is -1; code that uses a Press
    // must not index the rows with it.
    if (confirmForget(question, {"Siri Remote"}, "Forget Device", buttons) != Decision{Press{-1, "Forget Device"}})
        failures.push_back("pane control: the confirmation was not pressed");
    // The question has to name an enrolled remote; having the right button on show is not enough.
    if (pressed(confirmForget("Are you sure you want to forget “AirPods”?", {"Siri Remote"}, "Forget Device", buttons)))
        failures.push_back("pane decoy: a confirmation for another device was pressed");
    if (pressed(confirmForget(question, {"Siri Remote"}, "Forget Device", {"Cancel"})))
        failures.push_back("pane decoy: a confirmation without its button was pressed");
    // An empty string is found inside any text, so a bare substring search would accept this
    // question. Empty names must be ruled out before comparing.
    if (pressed(confirmForget("Are you sure you want to forget “AirPods”?", {""}, "Forget Device", {"Forget Device"})))
        failures.push_back("pane decoy: an empty name confirmed a forget");
    return failures;
}

}  // namespace orlen
