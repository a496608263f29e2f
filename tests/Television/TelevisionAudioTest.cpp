// The sound following the picture, against a PulseAudio server of the test's
// own: null sinks for the built-in speakers, the television's HDMI output and
// a virtual device.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "OrlenApp/Television/AudioOutputs.hpp"
#include "OrlenApp/Television/TelevisionAudio.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/TestEnv.hpp"
#include "Television/PulseServer.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using test::kTv;

// Moves the sound between null sinks on a real server and checks the outcome from two sides: the
// default sink that `pactl` reports and the log collected in `lines`. `SetUp` loads the sinks and
// makes the speakers the starting default. `audio()` builds followers over the same `defaults`,
// where the record of a switch is kept, so a second one can take over from the first. The rules
// suite at the end needs no server.
class TelevisionSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The sinks are told apart by their properties: an internal form factor, an HDMI profile,
        // or neither for the virtual one. `OutputsReadAsTheirKinds` expects them in this order.
        server.sink("BuiltInSpeakerDevice", "device.description=\"Built-in Speakers\" device.form_factor=internal");
        server.sink("hdmi-sony", std::string("device.description=\"") + kTv + "\" device.profile.name=hdmi-stereo");
        server.sink("bh", "device.description=\"BlackHole 2ch\"");
        server.setDefault("BuiltInSpeakerDevice");
    }
    TelevisionAudio audio() {
        return TelevisionAudio({outputs, defaults, [this](const std::string& l) { lines.push_back(l); }, folder});
    }

    // Comes before `outputs`, which takes the server's address; members are built in the order
    // they are declared.
    PulseServer server;
    fs::path folder = test::freshFolder("tv-sound");
    Defaults defaults{"tv", folder, Defaults::Mode::Memory};
    AudioOutputs outputs{server.server()};
    std::vector<std::string> lines;
};

TEST_F(TelevisionSound, OutputsReadAsTheirKinds) {
    auto list = outputs.list();
    ASSERT_TRUE(list);
    using Kind = AudioOutputs::Kind;
    EXPECT_EQ(*list, (std::vector<AudioOutputs::Device>{{"BuiltInSpeakerDevice", "Built-in Speakers", Kind::builtIn},
                                                         {"hdmi-sony", kTv, Kind::hdmi},
                                                         {"bh", "BlackHole 2ch", Kind::virtualDevice}}));
    EXPECT_EQ(outputs.defaultUid(), "BuiltInSpeakerDevice");
    EXPECT_FALSE(outputs.setDefault("no-such-sink"));
}

TEST_F(TelevisionSound, FollowsThePictureAndComesBack) {
    auto tv = audio();
    tv.follow(kTv);
    EXPECT_EQ(server.defaultSink(), "hdmi-sony");
    EXPECT_EQ(lines.back(), std::string("ORLEN_TV_SOUND: sound moved to ") + kTv + " from Built-in Speakers");
    EXPECT_EQ(tv.currentOutputName(), kTv);

    // The report is written while the sound is on the television. A screen without a sink of its
    // own name, here the desk monitor, is still listed with the television's output.
    tv.probe({kTv, "Desk Monitor"});
    const fs::path report = folder / "orlen-tvsound.txt";
    EXPECT_EQ(AtomicFile::read(report),
              std::string("outputs=Built-in Speakers[builtIn], ") + kTv + "[hdmi], BlackHole 2ch[virtual]\n" +
                  "default=" + kTv + "\nscreen " + kTv + " -> " + kTv + "\nscreen Desk Monitor -> " + kTv +
                  "\nstate=done\n");
    struct stat st {};
    ASSERT_EQ(::stat(report.c_str(), &st), 0);
    // `st_mode` also carries the file type; the mask leaves the permission bits, which must let
    // the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    tv.giveBack();
    EXPECT_EQ(server.defaultSink(), "BuiltInSpeakerDevice");
    EXPECT_EQ(lines.back(), "ORLEN_TV_SOUND: sound given back to Built-in Speakers");
    EXPECT_FALSE(defaults.has("orlen.tv.soundSwitch"));
}

TEST_F(TelevisionSound, AnOutputChosenByHandIsLeftAlone) {
    auto tv = audio();
    tv.follow(kTv);
    server.setDefault("bh");
    // The default is now `bh`, not the sink `follow` chose, so the old output is not restored.
    tv.giveBack();
    EXPECT_EQ(server.defaultSink(), "bh");
    EXPECT_EQ(lines.back(), "ORLEN_TV_SOUND: sound left on BlackHole 2ch (changed by hand, or the old output is gone)");
    // Already on the television: nothing recorded, so nothing given back.
    server.setDefault("hdmi-sony");
    // Emptied so that the final comparison covers the second round: `follow` logs one line and
    // `giveBack` logs nothing.
    lines.clear();
    tv.follow(kTv);
    tv.giveBack();
    EXPECT_EQ(lines, std::vector<std::string>{std::string("ORLEN_TV_SOUND: sound already on ") + kTv});
}

TEST_F(TelevisionSound, ASwitchLeftByACrashIsGivenBackAtTheNextLaunch) {
    {
        // Leaving the scope without `giveBack` stands in for the crash: destruction alone does not
        // move the sound back, as the next check shows.
        auto crashed = audio();
        crashed.follow(kTv);
    }
    EXPECT_EQ(server.defaultSink(), "hdmi-sony");
    auto next = audio();
    // The new object learns of the earlier switch through the `defaults` it shares with the
    // crashed one.
    EXPECT_TRUE(next.switched());
    next.restoreAfterCrash();
    EXPECT_EQ(server.defaultSink(), "BuiltInSpeakerDevice");
    EXPECT_FALSE(defaults.has("orlen.tv.soundSwitch"));
}

TEST_F(TelevisionSound, TheSettingAndAMissingServer) {
    defaults.set("orlen.tv.soundFollows", "no");
    auto tv = audio();
    EXPECT_TRUE(tv.follows()) << "a setting that is not a Boolean means on";
    // The same `tv` must notice the change, so the setting has to be read on use, not kept from
    // construction.
    defaults.set("orlen.tv.soundFollows", false);
    tv.follow(kTv);
    EXPECT_EQ(lines.back(), "ORLEN_TV_SOUND: sound left alone (setting is off)");
    EXPECT_EQ(server.defaultSink(), "BuiltInSpeakerDevice");

    // With the setting gone, following is on again; otherwise `follow` would stop at the setting
    // and not reach the missing server.
    defaults.remove("orlen.tv.soundFollows");
    AudioOutputs nowhere{"unix:" + (folder / "no-server").string()};
    TelevisionAudio lost({nowhere, defaults, [this](const std::string& l) { lines.push_back(l); }, folder});
    lost.follow(kTv);
    EXPECT_EQ(lines.back(), "ORLEN_TV_SOUND: could not read the current output");
    EXPECT_FALSE(lost.switched());
}

TEST(TelevisionSoundRules, PortsAndPropertiesDecideTheKind) {
    using Kind = AudioOutputs::Kind;
    using Facts = AudioOutputs::Facts;
    struct Case {
        Facts facts;
        Kind kind;
    };
    // Facts left out stay at their defaults, so each row shows which ones are enough: the AirPlay
    // row has a sink name alone, and the last row has nothing telling and falls to `other`.
    for (const Case& c : std::vector<Case>{
             {{.sinkName = "bluez_output.x", .api = "bluez5", .activePort = "headset-output"}, Kind::bluetooth},
             {{.sinkName = "raop_output.tv"}, Kind::airPlay},
             {{.sinkName = "alsa_output.hdmi", .deviceClass = "sound", .activePort = "hdmi-output-0"}, Kind::hdmi},
             {{.sinkName = "alsa_output.dp", .activePort = "displayport-output"}, Kind::displayPort},
             {{.sinkName = "alsa_output.pci", .formFactor = "internal", .activePort = "analog-output-speaker"}, Kind::builtIn},
             {{.sinkName = "null", .deviceClass = "abstract"}, Kind::virtualDevice},
             {{.sinkName = "usb"}, Kind::other},
         })
        EXPECT_EQ(AudioOutputs::kindOf(c.facts), c.kind) << c.facts.sinkName;
    // The name is the text in the brackets, with its double space kept; no brackets or empty ones
    // give no name.
    EXPECT_EQ(AudioOutputs::monitorName("HDMI / DisplayPort (SONY TV  *30)"), "SONY TV  *30");
    EXPECT_EQ(AudioOutputs::monitorName("HDMI / DisplayPort"), std::nullopt);
    EXPECT_EQ(AudioOutputs::monitorName("()"), std::nullopt);
}

}  // namespace
}  // namespace orlen
