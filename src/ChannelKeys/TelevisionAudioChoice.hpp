#pragma once
// Where the sound goes while television mode holds the window, and where it
// goes back. Pure: the outputs come in as values.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct TelevisionAudioChoice {
    enum class Transport { hdmi, displayPort, builtIn, bluetooth, airPlay, virtualDevice, other };
    static const char* name(Transport transport);

    struct Output {
        std::string uid;
        std::string name;
        Transport transport = Transport::other;
        bool operator==(const Output&) const = default;
    };

    // The cable output (HDMI or DisplayPort) carrying the screen's name, else
    // the only cable output; never a guess between two, never another kind.
    static std::optional<Output> choose(const std::vector<Output>& outputs, const std::string& screenName);
    // `previous` when the user has not moved the sound meanwhile and it is
    // still there.
    static std::optional<std::string> restore(const std::string& currentDefault, const std::string& switchedTo,
                                              const std::string& previous, const std::vector<Output>& available);
};

}  // namespace orlen
