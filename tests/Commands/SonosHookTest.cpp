// Hook 17 over loopback speakers: the report's lines for rooms that answer
// and one that does not, and for a search nobody answers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Timeline.hpp"
#include "Commands/StartupHooks.hpp"
#include "Platform/HttpClient.hpp"
#include "RoomDevices/SonosControl.hpp"
#include "Shell/VerificationHooks.hpp"
#include "support/FakeSonos.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeSpeakers;

// A file that cannot be opened gives an empty string, so a missing report shows up as a failed
// comparison and not as an exception.
std::string readReport(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Installs the hook, arms it and returns its report. The install has to come first, because arming
// a hook without a member just logs that it is not built. The time line is never advanced, so the
// hook must start on arming; the report is then awaited by polling for its file.
std::string runHook(SonosControl& sonos, const std::filesystem::path& folder) {
    VerificationHooks::Setup setup;
    setup.folder = folder;
    VerificationHooks hooks({{"ORLEN_VERIFY_SONOS", "1"}}, std::make_shared<ManualTimeline>(), setup);
    StartupHooks::installSonos(hooks, sonos);
    EXPECT_EQ(hooks.arm(1, 21), std::vector<int>{StartupHooks::sonos});
    auto path = hooks.reportPath("sonos");
    EXPECT_TRUE(test::pollFor([&] { return std::filesystem::exists(path); })) << "no report";
    return readReport(path);
}

TEST(SonosHook, EachRoomInNameOrderWithWhatItAnswered) {
    const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";
    const std::string rc = "urn:schemas-upnp-org:service:RenderingControl:1";
    FakeSpeakers speakers({"127.0.0.2", "127.0.0.3"});
    auto at = [&](const std::string& ip) {
        return "http://" + ip + ":" + std::to_string(speakers.port()) + "/xml/device_description.xml";
    };
    // One speaker describes the whole household, naming Den before Attic, and the responder below
    // also gives the addresses in reverse. The sorted report thus shows that the hook does not
    // simply keep the order of arrival.
    speakers.at("127.0.0.2").route(
        FakeSpeakers::topologyPath,
        FakeReply{200, {}, FakeSpeakers::topology(
                               "<ZoneGroups><ZoneGroup Coordinator=\"B\" ID=\"B:1\">" +
                               FakeSpeakers::member("B", at("127.0.0.3"), "Den") +
                               "</ZoneGroup><ZoneGroup Coordinator=\"A\" ID=\"A:1\">" +
                               FakeSpeakers::member("A", at("127.0.0.2"), "Attic") + "</ZoneGroup></ZoneGroups>")});
    // Both of Attic's services fail with status 500. The room must still get its line, with NO
    // ANSWER in both places, and must not keep Den from being asked.
    speakers.at("127.0.0.2").route(FakeSpeakers::transportPath, FakeReply::withStatus(500));
    speakers.at("127.0.0.2").route(FakeSpeakers::renderingPath, FakeReply::withStatus(500));
    speakers.at("127.0.0.3").route(
        FakeSpeakers::transportPath,
        FakeReply{200, {}, FakeSpeakers::answer("GetTransportInfo", avt,
                                                "<CurrentTransportState>STOPPED</CurrentTransportState>")});
    speakers.at("127.0.0.3").route(
        FakeSpeakers::renderingPath,
        FakeReply{200, {}, FakeSpeakers::answer("GetVolume", rc, "<CurrentVolume>7</CurrentVolume>")});
    test::SsdpResponder responder([](std::size_t) { return std::vector<std::string>{"127.0.0.3", "127.0.0.2"}; });
    HttpClient http;
    SonosControl sonos({"127.0.0.1", responder.port(), static_cast<std::uint16_t>(speakers.port()), 8}, http);
    EXPECT_EQ(runHook(sonos, test::freshFolder("sonos-hook")),
              "discovered=2 (127.0.0.2, 127.0.0.3)\n"
              "rooms=2\n"
              "  Attic @ 127.0.0.2  transport=NO ANSWER  volume=NO ANSWER\n"
              "  Den @ 127.0.0.3  transport=STOPPED  volume=7\n"
              "state=done\n");
}

TEST(SonosHook, NothingAnsweringEndsTheReportAfterTwoSweeps) {
    // The responder takes in the searches but returns no address for any of them, so the search
    // has to end by itself.
    test::SsdpResponder responder([](std::size_t) { return std::vector<std::string>{}; });
    HttpClient http;
    SonosControl sonos({"127.0.0.1", responder.port(), 1400, 8}, http);
    EXPECT_EQ(runHook(sonos, test::freshFolder("sonos-hook-none")),
              "discovered=0 ()\nrooms=0 (nothing answered)\nstate=done\n");
    // Four searches arrive for the two sweeps, two for each. A third sweep, or a sweep that sent
    // one, would change the sum.
    EXPECT_EQ(responder.received().size(), 4u);
}

}  // namespace
}  // namespace orlen
