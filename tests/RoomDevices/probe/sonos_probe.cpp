// Runs inside a network namespace of the test's own: a speaker on 127.0.0.1
// port 1400 joined to the SSDP group on the loopback interface, and hook 17
// over a SonosControl with the default configuration. Prints the report.
// usage: sonos_probe <report folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Platform/Timeline.hpp"
#include "Commands/StartupHooks.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "RoomDevices/SonosControl.hpp"
#include "Shell/VerificationHooks.hpp"
#include "support/FakeSonos.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;
using test::FakeReply;
using test::FakeSpeakers;

// Exit status tells the caller what happened: 2 for a wrong argument count, 1 when no report
// appeared in time, 0 once the report is on standard output. The calling test compares that output
// exactly, so anything else printed belongs on standard error.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path folder = argv[1];
    const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";
    const std::string rc = "urn:schemas-upnp-org:service:RenderingControl:1";
    FakeSpeakers speakers({"127.0.0.1"}, 1400);
    auto& speaker = speakers.at("127.0.0.1");
    speaker.route(FakeSpeakers::topologyPath,
                  FakeReply{200, {}, FakeSpeakers::topology(
                                         "<ZoneGroups><ZoneGroup Coordinator=\"RINCON_1\" ID=\"RINCON_1:7\">" +
                                         FakeSpeakers::member("RINCON_1", "http://127.0.0.1:1400/xml/device_description.xml",
                                                              "Living Room") +
                                         "</ZoneGroup></ZoneGroups>")});
    speaker.route(FakeSpeakers::transportPath,
                  FakeReply{200, {}, FakeSpeakers::answer("GetTransportInfo", avt,
                                                          "<CurrentTransportState>PLAYING</CurrentTransportState>")});
    // Comes back in the room's line as "volume=42", beside the transport state routed above.
    speaker.route(FakeSpeakers::renderingPath,
                  FakeReply{200, {}, FakeSpeakers::answer("GetVolume", rc, "<CurrentVolume>42</CurrentVolume>")});
    auto responder = test::SsdpResponder::inGroup([](std::size_t) { return std::vector<std::string>{"127.0.0.1"}; });

    HttpClient http;
    // Locals are destroyed in reverse order, so the hooks go before the control, and the control
    // before the HTTP client it was given.
    SonosControl sonos(SonosControl::Config{}, http);
    VerificationHooks::Setup setup;
    setup.folder = folder;
    VerificationHooks hooks({{"ORLEN_VERIFY_SONOS", "1"}}, std::make_shared<ManualTimeline>(), setup);
    StartupHooks::installSonos(hooks, sonos);
    hooks.arm(StartupHooks::sonos, StartupHooks::sonos);
    const auto report = hooks.reportPath("sonos");
    // Waits by running the main queue rather than sleeping, and ends as soon as the report file
    // exists or the ceiling passes.
    if (!MainQueue::runUntil([&] { return std::filesystem::exists(report); }, test::loopWaitCeiling)) {
        std::cerr << "no report\n";
        return 1;
    }
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    std::cout << text.str();
    return 0;
}
