/*
 * Sums up one look at the Bluetooth list as a single sighting and puts that sighting into words.
 * Certain evidence is tried first: an attached remote, then a row that BluetoothPaneTarget would
 * press. What remains is judged by a looser title test that names devices without claiming to know
 * them. The two text functions take the finished sighting and cover the same alternatives, so the
 * sentence and the advice stay in step.
 */
#include "ChannelKeys/BluetoothPaneSight.hpp"

#include <algorithm>

#include "Core/Overloaded.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Normalization.hpp"

namespace orlen {

namespace {

// Bytes of non-ASCII characters fall outside both ranges, so an accented letter rules a serial
// number out.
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
    // Names and addresses that already pass as a remote skip the length and character tests below.
    if (BluetoothPaneTarget::looksLikeRemote(title)) return true;
    const std::string t = BluetoothPaneTarget::trimmed(title);
    const std::size_t length = unicode::graphemeCount(t);
    // "ABC123DEF456" passes with 12 characters; "ABCDEFGHIJ" has a fitting length but fails at the
    // end for want of a digit.
    if (length < 10 || length > 14) return false;
    const std::string lower = unicode::lower(t);
    // The words are lower case, hence the lowered copy. "TV12345678AB" has the shape of a serial
    // number but is turned down for containing "tv".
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
    // Taking the smallest name keeps the answer the same whatever order the remotes come in. An
    // attached remote also wins when the list could not be read.
    if (!attachedRemotes.empty()) return Attached{*std::min_element(attachedRemotes.begin(), attachedRemotes.end())};
    // No list differs from an empty list, which runs through to NothingYet.
    if (!rows) return PaneUnreadable{};

    std::vector<BluetoothPaneTarget::Row> plain;
    plain.reserve(rows->size());
    // Rows are copied in order, so the index in the returned press fits the original list too.
    for (const auto& r : *rows) plain.push_back(r.row());
    const auto decision = BluetoothPaneTarget::connect(plain, presentAtStart, connectLabel);
    // A press means exactly one row qualified. With none or several, the search goes on below with
    // the looser test.
    if (const auto* press = std::get_if<BluetoothPaneTarget::Press>(&decision))
        return Connectable{(*rows)[static_cast<std::size_t>(press->row)].title};

    std::vector<const DeviceRow*> candidates;
    // Neither the connect button nor presence at the start matters here, so a single candidate may
    // be an old row or one that cannot be pressed. That is why it is reported without being
    // connected.
    for (const auto& r : *rows)
        if (couldBeARemote(r.title)) candidates.push_back(&r);
    if (candidates.empty()) return NothingYet{};
    if (candidates.size() == 1) {
        const DeviceRow& only = *candidates.front();
        // An empty label would be found in any status and make every single candidate look
        // remembered. Folding case after NFC lets the label match despite capitals or differently
        // composed accents.
        if (!notConnectedLabel.empty() &&
            unicode::foldCase(unicode::nfc(only.status)).find(unicode::foldCase(unicode::nfc(notConnectedLabel))) !=
                std::string::npos)
            return RememberedDisconnected{only.title};
        return UnidentifiedOnScreen{only.title};
    }
    std::vector<std::string> titles;
    for (const auto* r : candidates) titles.push_back(r->title);
    // Sorted titles make two looks at the same devices compare equal even if the list was
    // reordered. Equal titles are kept, so the count still matches the rows.
    std::sort(titles.begin(), titles.end());  // UTF-8 byte order is code-point order
    return SeveralCandidates{titles};
}

std::string BluetoothPaneSight::words(const Sighting& sighting) {
    // The visit needs a lambda for each alternative, and a new kind of sighting does not compile
    // until it has its sentence. The lambdas must share one return type, which is why bare
    // literals are wrapped in std::string.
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
                // A sighting from read holds at least two titles here, so the plural fits.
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
    // Same pattern as words: a new alternative needs its advice here as well. Lambdas whose text
    // names no device leave their argument unnamed.
    return std::visit(
        Overloaded{
            [](const Attached&) {
                return std::string("Press the middle of the clickpad once so Orlen knows this is your remote.");
            },
            [](const Connectable&) {
                return std::string("Nothing to do. If it does not connect, connect it in Bluetooth Settings yourself.");
            },
            [](const RememberedDisconnected& s) {
                // The title is repeated in the advice so the person can find the very row the
                // sentence spoke of.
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

}  // namespace orlen
