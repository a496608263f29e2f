/*
 * Decides which button in the Bluetooth list or its dialog may be pressed for the person.
 * Connecting goes by what a title looks like, forgetting by the enrolled names, and the
 * confirmation by what the dialog says. A press is returned when the match is clear; otherwise the
 * answer is Guided with a reason. Nothing is pressed here, and a returned index counts into the
 * rows passed in, so the caller has to apply it to that same list.
 */
#include "ChannelKeys/BluetoothPaneTarget.hpp"

#include <algorithm>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool hasButton(const BluetoothPaneTarget::Row& row, std::string_view label) {
    // Labels are compared whole, and letter case counts.
    return std::any_of(row.buttons.begin(), row.buttons.end(),
                       [&](const std::string& b) { return BluetoothPaneTarget::sameText(b, label); });
}

}  // namespace

const std::set<std::string>& BluetoothPaneTarget::unnamedTitles() {
    // A function-local static is built once, safely under concurrent first use.
    static const std::set<std::string> titles{"bluetooth device", "unknown device", "device"};
    return titles;
}

const std::vector<std::string>& BluetoothPaneTarget::nonRemoteWords() {
    // These are searched for inside a title that has been lowered first, so keep them in lower
    // case. Short entries reach far: "car" also rules out "card reader".
    static const std::vector<std::string> words{"phone",    "headphone", "earbud",  "airpod",  "keyboard",
                                                "mouse",    "trackpad",  "speaker", "watch",   "tv",
                                                "display",  "printer",   "car",     "beats",   "controller"};
    return words;
}

std::string BluetoothPaneTarget::trimmed(std::string_view title) {
    return std::string(unicode::trimSpaces(title));
}

bool BluetoothPaneTarget::sameText(std::string_view a, std::string_view b) {
    // Equal bytes settle most comparisons without normalizing. NFC then equates an "é" stored as
    // one code point with an "e" followed by a combining accent.
    return a == b || unicode::nfc(a) == unicode::nfc(b);
}

bool BluetoothPaneTarget::containsText(const std::vector<std::string>& set, std::string_view text) {
    return std::any_of(set.begin(), set.end(), [&](const std::string& s) { return sameText(s, text); });
}

bool BluetoothPaneTarget::looksLikeRemote(std::string_view title) {
    const std::string t = trimmed(title);
    if (SiriRemotePairingPolicy::canonicalAddress(t)) return true;
    // NFC first so a decomposed title lower-cases to the same words.
    const std::string lower = unicode::lower(unicode::nfc(t));
    // Has to precede the word list, since "apple tv remote" contains "tv" and would be turned down
    // there. A bare "remote" must be the whole title: "remote speaker" is no match.
    if (contains(lower, "siri remote") || contains(lower, "apple tv remote") || lower == "remote") return true;
    for (const auto& word : nonRemoteWords())
        if (contains(lower, word)) return false;
    // Generic titles count as a possible remote just when they are the entire title, so "device 7"
    // does not.
    return unnamedTitles().contains(lower);
}

BluetoothPaneTarget::Decision BluetoothPaneTarget::connect(const std::vector<Row>& rows,
                                                           const std::vector<std::string>& presentAtStart,
                                                           std::string_view connectLabel) {
    std::vector<int> candidates;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Rows are recognised by title, so a new device that shares its title with one present at
        // the start is passed over too.
        if (containsText(presentAtStart, row.title)) continue;
        if (!hasButton(row, connectLabel)) continue;
        if (!looksLikeRemote(row.title)) continue;
        candidates.push_back(static_cast<int>(i));
    }
    if (candidates.empty()) return Guided{"no new remote in Bluetooth Settings yet"};
    // One match is pressed; two or more are left to the person, because the rows give no ground
    // for preferring one.
    if (candidates.size() == 1) return Press{candidates.front(), std::string(connectLabel)};
    return Guided{std::to_string(candidates.size()) + " new remotes are showing, so Orlen will not guess"};
}

BluetoothPaneTarget::Decision BluetoothPaneTarget::forget(const std::vector<Row>& rows,
                                                          const std::vector<std::string>& names,
                                                          std::string_view forgetLabel) {
    // Without this test an empty list of names would end in the message that the remote is not
    // listed, which is a different situation.
    if (names.empty()) return Guided{"no enrolled remote to look for"};
    std::vector<int> candidates;
    // The enrolled name decides here and looksLikeRemote is not asked, so a remote with a personal
    // name is still found. Two rows with that name lead to Guided.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (containsText(names, rows[i].title) && hasButton(rows[i], forgetLabel))
            candidates.push_back(static_cast<int>(i));
    if (candidates.empty()) return Guided{"the enrolled remote is not listed with " + std::string(forgetLabel)};
    if (candidates.size() == 1) return Press{candidates.front(), std::string(forgetLabel)};
    return Guided{std::to_string(candidates.size()) + " rows match the enrolled remote, so Orlen will not guess"};
}

BluetoothPaneTarget::Decision BluetoothPaneTarget::confirmForget(std::string_view dialogText,
                                                                 const std::vector<std::string>& names,
                                                                 std::string_view confirmLabel,
                                                                 const std::vector<std::string>& dialogButtons) {
    // The button is checked before the text, so a dialog lacking both reports the missing button.
    if (!containsText(dialogButtons, confirmLabel))
        return Guided{"the confirmation has no " + std::string(confirmLabel) + " button"};
    const std::string text = unicode::nfc(dialogText);
    // An empty name would be found in any text and confirm a dialog about some other device. The
    // index -1 says that the button belongs to the dialog and not to a row.
    for (const auto& name : names)
        if (!name.empty() && contains(text, unicode::nfc(name))) return Press{-1, std::string(confirmLabel)};
    return Guided{"the confirmation does not name the enrolled remote"};
}

bool BluetoothPaneTarget::identifiesAsAppleRemote(const std::vector<int>& manufacturerCompanies,
                                                   std::string_view modalias) {
    // A matching company entry is enough by itself, and the modalias is then not read.
    if (std::find(manufacturerCompanies.begin(), manufacturerCompanies.end(), 0x004C) != manufacturerCompanies.end())
        return true;
    // "<bus>:v<VVVV>p<PPPP>d<DDDD>", hexadecimal in either case.
    const auto colon = modalias.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string rest = unicode::lower(modalias.substr(colon + 1));
    // The size test guards the fixed positions that follow. In "v004cp0266d0100" the vendor fills
    // places 1 to 4 and the product 6 to 9, so ten characters suffice and the part from "d" on is
    // ignored.
    if (rest.size() < 10 || rest[0] != 'v' || rest[5] != 'p') return false;
    const std::string vendor = rest.substr(1, 4), product = rest.substr(6, 4);
    // Vendor and product must both match, and either vendor goes with any of the four products.
    // The literals are lower case because the text was lowered above.
    if (vendor != "004c" && vendor != "05ac") return false;
    return product == "0266" || product == "026d" || product == "0314" || product == "0315";
}

}  // namespace orlen
