/*
 * Picks the sound output for television mode and decides whether the earlier one comes back
 * afterwards, working from the values handed in and keeping no state. One method narrows the
 * outputs to cable ones and settles on a single one; the other checks that the switch still stands
 * before it names the old uid.
 */
#include "ChannelKeys/TelevisionAudioChoice.hpp"

namespace orlen {

const char* TelevisionAudioChoice::name(Transport transport) {
    switch (transport) {
    case Transport::hdmi: return "hdmi";
    case Transport::displayPort: return "displayPort";
    case Transport::builtIn: return "builtIn";
    case Transport::bluetooth: return "bluetooth";
    case Transport::airPlay: return "airPlay";
    case Transport::virtualDevice: return "virtual";
    case Transport::other: return "other";
    }
    return "other";
}

std::optional<TelevisionAudioChoice::Output> TelevisionAudioChoice::choose(const std::vector<Output>& outputs,
                                                                         const std::string& screenName) {
    // These pointers refer into `outputs`, so a copy of the chosen element is what leaves the
    // method.
    std::vector<const Output*> cable;
    for (const auto& o : outputs)
        if (o.transport == Transport::hdmi || o.transport == Transport::displayPort) cable.push_back(&o);
    for (const Output* o : cable)
        if (o->name == screenName) return *o;
    if (cable.size() == 1) return *cable.front();
    return std::nullopt;
}

std::optional<std::string> TelevisionAudioChoice::restore(const std::string& currentDefault,
                                                          const std::string& switchedTo, const std::string& previous,
                                                          const std::vector<Output>& available) {
    // When both uids are equal there was no switch to undo.
    if (currentDefault != switchedTo || previous == switchedTo) return std::nullopt;
    for (const auto& o : available)
        if (o.uid == previous) return previous;
    return std::nullopt;
}

}  // namespace orlen
