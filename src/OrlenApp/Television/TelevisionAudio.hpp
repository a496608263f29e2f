#pragma once
// The sound follows the picture: when television mode puts the window on a
// television, the default output moves to that television's cable output, and
// when the mode ends it goes back to where it was, unless the user chose
// another output meanwhile or the old one is gone. The switch is remembered
// in the preferences, so a crash while on the television gives the sound back
// at the next launch. Every outcome is one "ORLEN_TV_SOUND: " line. Main
// thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKeys/TelevisionAudioChoice.hpp"

namespace orlen {

class AudioOutputs;
class Defaults;

class TelevisionAudio {
public:
    // The switch is kept as TelevisionSettings::soundSwitch.

    struct Options {
        AudioOutputs& outputs;
        Defaults& defaults;
        // Where each outcome line goes (the log, in the application).
        std::function<void(const std::string& line)> log;
        // Where probe() writes "orlen-tvsound.txt".
        std::filesystem::path probeFolder;
    };

    explicit TelevisionAudio(Options options);

    bool follows() const;
    void follow(const std::string& screenName);
    void giveBack();
    // A switch left behind by a run that ended without giving the sound back.
    void restoreAfterCrash();
    std::optional<std::string> currentOutputName();
    // Writes the sound probe report; `screens` are the names of the attached
    // screens that are not built in.
    void probe(const std::vector<std::string>& screens);

    bool switched() const { return switchedTo_.has_value(); }

private:
    std::vector<TelevisionAudioChoice::Output> outputs(bool& read);
    void remember();
    void forget();
    void line(const std::string& text) const;

    Options options_;
    std::optional<std::string> switchedTo_;
    std::optional<std::string> previous_;
};

}  // namespace orlen
