/*
 * Judges from labels and kinds whether a page is asking for a sign-in, stopping as soon as the
 * answer is settled.
 */
#include "ChannelKeys/SignInWall.hpp"

#include <algorithm>

#include "I18n/CaseMapping.hpp"

namespace orlen {

bool SignInWall::looksSignedOut(const std::vector<RemoteNavPolicy::Item>& items) {
    if (items.empty()) return false;
    // One content card shows a catalogue, whatever the labels around it say.
    if (std::any_of(items.begin(), items.end(), [](const RemoteNavPolicy::Item& i) { return i.kind == "content"; }))
        return false;
    int counted = 0;
    for (const RemoteNavPolicy::Item& item : items) {
        std::string label = unicode::lower(item.target.label);
        // An element counts once however many phrases it holds: "Forgot password?" alone is one,
        // and a second element must match too.
        bool holds = std::any_of(phrases.begin(), phrases.end(),
                                 [&](std::string_view phrase) { return label.find(phrase) != std::string::npos; });
        if (holds && ++counted == 2) return true;
    }
    return false;
}

}  // namespace orlen
