// The room devices hub's list reads while a refresh of three loopback rooms
// runs, the refresh's length, and curl making the same nine posts one after
// another against the same speakers in the same run. Each speaker answers
// after a fixed delay, as a speaker on the network does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/MprisPlayer.hpp"
#include "RoomDevices/DeviceHub.hpp"
#include "support/FakeSonos.hpp"

using namespace orlen;
using test::FakeReply;
using test::FakeRequest;
using test::FakeSpeakers;

namespace {

// The steady clock has no fixed starting point, so only the difference of two readings means
// anything.
double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The header value is quoted and the action stands between '#' and the closing quote. For "a#Get"
// with its quotes the size is 7 and the hash is at 2, so 7 - 2 - 2 = 3 characters are taken from
// index 3, giving Get. A missing header or one without '#' gives an empty action.
std::string actionOf(const FakeRequest& r) {
    std::string header = r.header("soapaction").value_or("");
    auto hash = header.find('#');
    return hash == std::string::npos ? std::string() : header.substr(hash + 1, header.size() - hash - 2);
}

}  // namespace

int main(int argc, char** argv) {
    const double delay = argc > 1 ? std::atof(argv[1]) : 0.02;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    // Every speaker is reached on the same port number, so each room needs a loopback address of
    // its own.
    const std::vector<std::string> ips{"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    FakeSpeakers speakers(ips);
    // Discovery names the first address only. The other two rooms are found through the topology
    // that this speaker serves.
    test::SsdpResponder responder([](std::size_t) { return std::vector<std::string>{"127.0.0.2"}; });
    std::string groups;
    const char* names[] = {"Den", "Kitchen", "Study"};
    for (int i = 0; i < 3; ++i) {
        const std::string uuid = "U" + std::to_string(i);
        // Each room is the coordinator of its own group, so the topology holds three groups of one
        // member and not one group of three.
        groups += "<ZoneGroup Coordinator=\"" + uuid + "\" ID=\"" + uuid + ":1\">" +
                  FakeSpeakers::member(uuid, "http://" + ips[i] + ":" + std::to_string(speakers.port()) + "/x.xml",
                                       names[i]) +
                  "</ZoneGroup>";
    }
    speakers.at("127.0.0.2").route(FakeSpeakers::topologyPath,
                                   FakeReply{200, {}, FakeSpeakers::topology("<ZoneGroups>" + groups + "</ZoneGroups>")});
    // The delay is captured by value and set on every reply made here. The topology route above
    // uses a plain reply without it. GetPositionInfo matches neither condition and is answered
    // with an empty body inside the envelope.
    auto answer = [delay](const FakeRequest& r, std::size_t) {
        const std::string action = actionOf(r);
        std::string inner;
        if (action == "GetTransportInfo") inner = "<CurrentTransportState>PLAYING</CurrentTransportState>";
        if (action == "GetVolume") inner = "<CurrentVolume>30</CurrentVolume>";
        FakeReply reply{200, {}, FakeSpeakers::answer(action, "urn:schemas-upnp-org:service:AVTransport:1", inner)};
        reply.delay = delay;
        return reply;
    };
    for (const auto& ip : ips) {
        speakers.at(ip).route(FakeSpeakers::transportPath, answer);
        speakers.at(ip).route(FakeSpeakers::renderingPath, answer);
    }

    HttpClient http;
    SonosControl sonos({"127.0.0.1", responder.port(), static_cast<std::uint16_t>(speakers.port()), 8}, http);
    MprisPlayer spotify("org.mpris.MediaPlayer2.bench_nobody");
    // Time for the hub moves only when advance is called, so the machine's speed does not decide
    // when its list grows old.
    auto clock = std::make_shared<ManualClock>();
    DeviceHub hub({sonos, spotify, clock, [] { return true; }, [](const std::string&) {}, nullptr},
                  DeviceHub::Config{8, 180, 0.3, 0.3, 2});
    // The first refresh discovers the rooms.
    hub.current();
    // Both conditions are needed: the refresh must be over and it must have left a list. Otherwise
    // the first measured round would include discovery.
    MainQueue::runUntil([&] { return !hub.refreshing() && hub.current().has_value(); }, 60);

    std::vector<double> refreshes, reads;
    for (int round = 0; round < rounds; ++round) {
        // The clock is moved on before the timed current(), the call that sets the round's refresh
        // going. The start is read before that call, so its own cost is part of the refresh time.
        clock->advance(9);
        const double start = nowMs();
        hub.current();
        // The list is read every millisecond while the refresh runs.
        MainQueue::Timer reader = MainQueue::every(0.001, [&] {
            // The time is taken inside the callback, so a late timer does not lengthen a sample;
            // only the call to current() is counted.
            const double t = nowMs();
            auto list = hub.current();
            reads.push_back(nowMs() - t);
            return list.has_value();
        });
        MainQueue::runUntil([&] { return !hub.refreshing(); }, 60);
        refreshes.push_back(nowMs() - start);
        // The timer is stopped before the next round, so reads are sampled only around a running
        // refresh.
        reader.cancel();
    }
    std::sort(reads.begin(), reads.end());
    std::sort(refreshes.begin(), refreshes.end());
    // With 200 sorted reads the index is 198, with 50 it is 49, the last one. The check for empty
    // comes first because size() - 1 would wrap round at zero.
    const double p99 = reads.empty() ? 0 : reads[std::min(reads.size() - 1, reads.size() * 99 / 100)];
    std::printf("current_p99_ms %.4f ms\n", p99);
    // With the default ten rounds this is index 5, the upper of the two middle values.
    std::printf("refresh_ms %.1f ms\n", refreshes[refreshes.size() / 2]);

    // curl: the same nine posts (three reads of each room), one after another.
    std::string command = "curl -s -o /dev/null";
    // --next starts a new set of options within one curl process, so the output and header options
    // are given again for every post after the first. One process makes all nine posts, and its
    // start is counted once per round.
    bool first = true;
    for (const auto& ip : ips) {
        const std::string base = "http://" + ip + ":" + std::to_string(speakers.port());
        const char* reads3[][2] = {{FakeSpeakers::transportPath, "GetTransportInfo"},
                                   {FakeSpeakers::renderingPath, "GetVolume"},
                                   {FakeSpeakers::transportPath, "GetPositionInfo"}};
        for (auto& r : reads3) {
            if (!first) command += " --next -s -o /dev/null";
            first = false;
            // The single quotes are for the shell that std::system runs. The double quotes inside
            // them reach the speaker, where actionOf cuts them off. GetVolume is sent under the
            // AVTransport name too, which makes no difference here because the answer looks only
            // at the part after '#'.
            command += std::string(" -X POST -H 'Content-Type: text/xml; charset=\"utf-8\"' -H "
                                   "'SOAPACTION: \"urn:schemas-upnp-org:service:AVTransport:1#") +
                       r[1] + "\"' --data '<s:Envelope/>' " + base + r[0];
        }
    }
    std::vector<double> curls;
    for (int round = 0; round < rounds; ++round) {
        const double start = nowMs();
        // A failed curl would give a short and meaningless time, so the figure is reported as not
        // measured. The hub's figures are already printed by then.
        if (std::system(command.c_str()) != 0) {
            std::printf("curl_serial_ms NOT MEASURED curl failed\n");
            return 0;
        }
        curls.push_back(nowMs() - start);
    }
    std::sort(curls.begin(), curls.end());
    std::printf("curl_serial_ms %.1f ms\n", curls[curls.size() / 2]);
    return 0;
}
