/*
 * Checks choose(), which finds the television's sound output in a roster, and restore(), which
 * names the output to go back to afterwards. Both can answer with nothing, and many of the cases
 * want just that.
 */
#include "ChannelKeysSelftest/TelevisionAudioChoiceSelftest.hpp"

namespace orlen {

std::vector<std::string> TelevisionAudioChoiceSelftest::selftest() {
    // The HDMI and AirPlay outputs share this name, so only the transport can tell them apart in
    // the cases below.
    const std::string tv = "SONY TV  *30";
    const Output builtin{"BuiltInSpeakerDevice", "MacBook Air Speakers", Transport::builtIn};
    const Output hdmiSony{"hdmi-sony", tv, Transport::hdmi};
    const Output airplaySony{"ap-sony", tv, Transport::airPlay};
    const Output blackHole{"bh", "BlackHole 2ch", Transport::virtualDevice};
    const Output dell{"dp-dell", "DELL U2723QE", Transport::displayPort};
    const Output lg{"dp-lg", "LG", Transport::displayPort};
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const char* line) {
        if (!ok) failures.emplace_back(line);
    };
    expect(choose({builtin, hdmiSony, blackHole}, tv) == hdmiSony, "control: did not pick the Sony's HDMI output");
    expect(choose({airplaySony, builtin, hdmiSony}, tv) == hdmiSony, "decoy: picked the AirPlay receiver over the cable");
    expect(!choose({builtin, airplaySony}, tv), "decoy: switched sound to an AirPlay receiver");
    expect(choose({builtin, dell, hdmiSony}, tv) == hdmiSony, "picked the desk monitor's speakers for the TV");
    // Neither cable output carries the television's name and there are two of them, so no answer
    // is wanted.
    expect(!choose({dell, lg}, tv), "decoy: guessed between two unnamed cable outputs");
    expect(!choose({builtin, blackHole}, tv), "decoy: switched to a non-cable output");
    expect(!choose({}, tv), "decoy: chose from an empty roster");
    // The arguments are the current output, the one switched to, the one used before, and the
    // roster. Sound goes back only while the first two are equal.
    expect(restore("hdmi-sony", "hdmi-sony", "BuiltInSpeakerDevice", {builtin, hdmiSony}) == "BuiltInSpeakerDevice",
           "did not give the sound back on leaving");
    // The built-in output is in the roster here, so the refusal can only come from "airpods"
    // differing from "hdmi-sony".
    expect(!restore("airpods", "hdmi-sony", "BuiltInSpeakerDevice", {builtin}),
           "decoy: overrode a sound output he picked himself");
    expect(!restore("hdmi-sony", "hdmi-sony", "headphones", {builtin}),
           "decoy: restored to an output that no longer exists");
    return failures;
}

}  // namespace orlen
