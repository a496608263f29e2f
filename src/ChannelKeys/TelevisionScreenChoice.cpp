/*
 * Sorts the attached displays into the computer's own screen and candidates for the big one, and
 * tells when television mode can start or must end. The choosing code reads the `computer` and
 * `television` flags of each display as already set; the tests that can supply them, a position
 * and a yes or no, are separate methods here.
 */
#include "ChannelKeys/TelevisionScreenChoice.hpp"

#include <cctype>

namespace orlen {

std::optional<TelevisionScreenChoice::Display> TelevisionScreenChoice::choose(
    const std::vector<Display>& displays, const std::optional<std::string>& remembered) {
    const Display *first = nullptr, *television = nullptr;
    for (const auto& d : displays) {
        if (d.builtin || d.computer) continue;
        // A remembered name wins at once, even over a television seen earlier in the list; the
        // other two candidates count only after the whole list has been read.
        if (remembered && d.name == *remembered) return d;
        if (!first) first = &d;
        if (!television && d.television) television = &d;
    }
    if (television) return *television;
    if (first) return *first;
    return std::nullopt;
}

std::optional<std::size_t> TelevisionScreenChoice::computerScreen(const std::vector<Display>& displays,
                                                                  std::optional<std::size_t> showingWindow) {
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (displays[i].builtin) return i;
    if (showingWindow && *showingWindow < displays.size()) return showingWindow;
    return std::nullopt;
}

namespace {

// "TV" or "Television" as a word of the name, in any letter case.
bool televisionName(const std::string& name) {
    std::string word;
    const auto isTv = [](const std::string& w) { return w == "tv" || w == "television"; };
    // The added space ends the last word, so "Den TV" matches; "TV2" does not, because the digit
    // belongs to the word.
    for (char c : name + " ") {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (isTv(word)) return true;
        word.clear();
    }
    return false;
}

}  // namespace

// Block numbers stop at the declared count: 384 bytes with byte 126 at 1 have only the block at
// 128 examined.
bool TelevisionScreenChoice::saysTelevision(const std::vector<std::uint8_t>& edid, const std::string& name,
                                            const std::string& connector) {
    // The base block counts its extensions in byte 126; a CEA-861 block is
    // tagged 0x02.
    if (edid.size() >= 256 && edid[126] > 0)
        for (std::size_t at = 128; at + 128 <= edid.size() && at / 128 <= edid[126]; at += 128)
            if (edid[at] == 0x02) return true;
    return televisionName(name) || connector.rfind("HDMI", 0) == 0;
}

bool TelevisionScreenChoice::shouldLeave(const std::string& currentName, const std::vector<Display>& available) {
    for (const auto& d : available)
        if (!d.builtin && d.name == currentName) return false;
    return true;
}

bool TelevisionScreenChoice::canStart(const std::vector<Display>& displays) {
    for (const auto& d : displays)
        if (!d.builtin && !d.computer) return true;
    return false;
}

bool TelevisionFullscreen::shouldFill(bool televisionOn, bool playing, double viewportShare, bool alreadyAsked) {
    // Both bounds are strict, so a share of 0 or of exactly 0.85 asks for nothing.
    return televisionOn && playing && !alreadyAsked && viewportShare > 0 && viewportShare < alreadyBigEnough;
}

}  // namespace orlen
