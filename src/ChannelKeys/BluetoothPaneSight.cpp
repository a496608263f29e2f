#include "ChannelKeys/BluetoothPaneSight.hpp"

#include <algorithm>

#include "Core/Overloaded.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Normalization.hpp"

namespace orlen {

namespace {

bool isAsciiCapitalOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string curlyQuoted(std::string_view title) { return "“" + std::string(title) + "”"; }

std::string joined(const std::vector<std::string>& titles) {
    std::string out;
    for (const auto& t : titles) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

}  // namespace

bool BluetoothPaneSight::couldBeARemote(std::string_view title) {
    if (BluetoothPaneTarget::looksLikeRemote(title)) return true;
    const std::string t = BluetoothPaneTarget::trimmed(title);
    const std::size_t length = unicode::graphemeCount(t);
    if (length < 10 || length > 14) return false;
    const std::string lower = unicode::lower(t);
    for (const auto& word : BluetoothPaneTarget::nonRemoteWords())
        if (lower.find(word) != std::string::npos) return false;
    if (!std::all_of(t.begin(), t.end(), isAsciiCapitalOrDigit)) return false;
    const bool digit = std::any_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool letter = std::any_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return digit && letter;
}

BluetoothPaneSight::Sighting BluetoothPaneSight::read(const std::vector<std::string>& attachedRemotes,
                                                      const std::optional<std::vector<DeviceRow>>& rows,
                                                      const std::vector<std::string>& presentAtStart,
                                                      std::string_view connectLabel, std::string_view notConnectedLabel) {
    if (!attachedRemotes.empty()) return Attached{*std::min_element(attachedRemotes.begin(), attachedRemotes.end())};
    if (!rows) return PaneUnreadable{};

    std::vector<BluetoothPaneTarget::Row> plain;
    plain.reserve(rows->size());
    for (const auto& r : *rows) plain.push_back(r.row());
    const auto decision = BluetoothPaneTarget::connect(plain, presentAtStart, connectLabel);
    if (const auto* press = std::get_if<BluetoothPaneTarget::Press>(&decision))
        return Connectable{(*rows)[static_cast<std::size_t>(press->row)].title};

    std::vector<const DeviceRow*> candidates;
    for (const auto& r : *rows)
        if (couldBeARemote(r.title)) candidates.push_back(&r);
    if (candidates.empty()) return NothingYet{};
    if (candidates.size() == 1) {
        const DeviceRow& only = *candidates.front();
        if (!notConnectedLabel.empty() &&
            unicode::foldCase(unicode::nfc(only.status)).find(unicode::foldCase(unicode::nfc(notConnectedLabel))) !=
                std::string::npos)
            return RememberedDisconnected{only.title};
        return UnidentifiedOnScreen{only.title};
    }
    std::vector<std::string> titles;
    for (const auto* r : candidates) titles.push_back(r->title);
    std::sort(titles.begin(), titles.end());  // UTF-8 byte order is code-point order
    return SeveralCandidates{titles};
}

std::string BluetoothPaneSight::words(const Sighting& sighting) {
    return std::visit(
        Overloaded{
            [](const Attached& s) { return "Your " + s.name + " is connected to this computer."; },
            [](const Connectable& s) { return "Bluetooth sees " + curlyQuoted(s.title) + ", ready to connect. Orlen is connecting it."; },
            [](const RememberedDisconnected& s) {
                return "Bluetooth Settings lists " + curlyQuoted(s.title) +
                       " as “Not Connected”. It is remembered but asleep, so Orlen cannot connect it yet.";
            },
            [](const UnidentifiedOnScreen& s) {
                return "Bluetooth Settings is showing " + curlyQuoted(s.title) +
                       ". Orlen cannot confirm that it is your remote, so it will not touch it.";
            },
            [](const SeveralCandidates& s) {
                return std::to_string(s.titles.size()) + " devices could be your remote (" + joined(s.titles) +
                       "), so Orlen will not guess.";
            },
            [](const NothingYet&) {
                return std::string("Bluetooth is looking, and nothing that could be a remote has shown up yet.");
            },
            [](const PaneUnreadable&) {
                return std::string(
                    "Orlen cannot reach this computer's Bluetooth, so it can only tell you what to look for.");
            },
        },
        sighting);
}

std::string BluetoothPaneSight::nextStep(const Sighting& sighting) {
    return std::visit(
        Overloaded{
            [](const Attached&) {
                return std::string("Press the middle of the clickpad once so Orlen knows this is your remote.");
            },
            [](const Connectable&) {
                return std::string("Nothing to do. If it does not connect, connect it in Bluetooth Settings yourself.");
            },
            [](const RememberedDisconnected& s) {
                return "Press any button on the remote to wake it. If nothing happens, connect " + curlyQuoted(s.title) +
                       " in Bluetooth Settings.";
            },
            [](const UnidentifiedOnScreen& s) {
                return "If " + curlyQuoted(s.title) +
                       " is your remote, click it in Bluetooth Settings to connect it. Orlen takes over the moment "
                       "the remote reaches this computer.";
            },
            [](const SeveralCandidates&) {
                return std::string(
                    "Move the other Bluetooth devices out of pairing mode, or click your remote's row yourself.");
            },
            [](const NothingYet&) {
                return std::string(
                    "Hold Back and Volume Up (+) on the remote for 5 seconds. Unplug any Apple TV nearby first: an "
                    "Apple TV in range takes the remote back.");
            },
            [](const PaneUnreadable&) {
                return std::string(
                    "Turn Bluetooth on, open Bluetooth Settings and look for the remote: by its address if this "
                    "computer has never seen it, by its name if it has.");
            },
        },
        sighting);
}

std::vector<std::string> BluetoothPaneSight::selftest() {
    std::vector<std::string> failures;
    const DeviceRow keyboard{"Magic Keyboard", "Connected", {"Disconnect"}};
    const DeviceRow serial{"C8KX12345ABC", "Not Connected", {}};
    const DeviceRow unnamed{"Bluetooth Device", "", {}};
    const DeviceRow earbuds{"Sam's AirPods Pro", "Not Connected", {"Connect"}};
    auto look = [](std::vector<std::string> attached, std::optional<std::vector<DeviceRow>> rows,
                   std::vector<std::string> atStart = {}) {
        return read(attached, rows, atStart, "Connect", "Not Connected");
    };
    struct Case {
        const char* name;
        Sighting got;
        Sighting expected;
    };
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

    for (const char* title : {"Mobile Phone", "Sam's AirPods", "65\" TV", "Someone’s Keyboard"})
        if (look({}, {{{title, "Not Connected", {}}}}) != Sighting{NothingYet{}})
            failures.push_back(std::string("sight: a non-remote was taken for one (") + title + ")");
    for (const DeviceRow& r : {serial, unnamed, DeviceRow{"Siri Remote", "Not Connected", {"Disconnect"}}})
        if (std::holds_alternative<Connectable>(look({}, {{r}})))
            failures.push_back("sight: a row without a usable Connect was connectable (" + r.title + ")");
    for (const char* title : {"ABCDEFGHIJ", "1234567890", "C8KX1 2345ABC", "c8kx12345abc", "SHORT1", "WAYTOOLONGSERIAL123"})
        if (couldBeARemote(title)) failures.push_back(std::string("sight: a non-serial could be a remote (") + title + ")");
    if (!couldBeARemote(serial.title)) failures.push_back("sight: a serial number could not be a remote");

    const std::vector<Sighting> all{Attached{"Siri Remote"}, Connectable{"x"},       RememberedDisconnected{"x"},
                                    UnidentifiedOnScreen{"x"},  SeveralCandidates{{"a", "b"}}, NothingYet{},
                                    PaneUnreadable{}};
    for (std::size_t i = 0; i < all.size(); ++i)
        if (words(all[i]).empty() || nextStep(all[i]).empty())
            failures.push_back("sight: sighting " + std::to_string(i) + " has no words or no next step");
    return failures;
}

}  // namespace orlen
