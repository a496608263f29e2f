// The Sonos conversation against speakers of the tests' own on loopback: the
// SSDP responder answers from 127.0.0.2..4 and the HTTP speakers listen
// there on one port; every completion is awaited on the main loop.
#include <gtest/gtest.h>

#include <mutex>

#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SsdpSearch.hpp"
#include "RoomDevices/SonosControl.hpp"
#include "support/FakeSonos.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeSpeakers;
using test::SsdpResponder;
using Room = SonosControl::Room;

const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";
const std::string rc = "urn:schemas-upnp-org:service:RenderingControl:1";

// The log's lines while it lives (the worker threads log too).
class LogLines {
public:
    // The sink keeps this object's address, so the object must not move while registered. The
    // tests declare it before the Household and the SonosControl, which makes it the last of them
    // to be destroyed.
    LogLines() { Log::setSink(&LogLines::take, this); }
    // The destructor body runs before the members are destroyed, so the sink is gone before the
    // mutex and the vector are.
    ~LogLines() { Log::setSink(nullptr, nullptr); }
    // Returns a copy made under the lock, so a caller can walk the lines while a worker thread
    // appends more.
    std::vector<std::string> lines() const {
        std::lock_guard g(lock_);
        return lines_;
    }
    // Compares whole lines, so an expected count of 1 also pins the exact wording; a line with
    // extra text before or after it does not count.
    std::size_t count(const std::string& line) const {
        auto all = lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }

private:
    // Static because the sink is a plain function with a context pointer; self is the object that
    // the constructor passed. The view is copied into an owned string, so it need not outlive the
    // call.
    static void take(std::string_view line, void* self) {
        auto* me = static_cast<LogLines*>(self);
        std::lock_guard g(me->lock_);
        me->lines_.emplace_back(line);
    }
    // Mutable so that the const lines() can lock it.
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// Waits on the main loop for the one completion of an operation.
template <class T>
struct Answer {
    // Empty until the completion runs. T may be an optional itself: the outer level then says that
    // the completion came, and the inner one whether the speaker gave a usable answer.
    std::optional<T> value;
    // A count instead of a flag, so that wait() can tell a second completion from the first. No
    // lock guards these fields, because completions are expected on the main thread, where wait()
    // runs too.
    int calls = 0;
    // Once a completion arrives on another thread this stays false, even if a later one is on the
    // main thread.
    bool onMain = true;
    // The callback captures this, so the Answer must stay alive and in place until the completion
    // has run. An Answer serves one operation; a second use would fail the count in wait().
    std::function<void(T)> take() {
        return [this](T v) {
            ++calls;
            onMain = onMain && MainQueue::isMainThread();
            value = std::move(v);
        };
    }
    // The returned reference points into this Answer and is valid no longer than it is.
    const T& wait() {
        EXPECT_TRUE(test::waitFor([this] { return calls > 0; })) << "no completion";
        // The worker posts once, as its last act: whatever it posted has run.
        EXPECT_TRUE(test::drainPosted());
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        return *value;
    }
};

// The tests declare this before the SonosControl that is given http, so the client and the fake
// speakers outlive the control object.
struct Household {
    FakeSpeakers speakers{{"127.0.0.2", "127.0.0.3", "127.0.0.4"}};
    HttpClient http;
    // The default search port is for tests that call a speaker by address and do not search; the
    // search tests pass their responder's port.
    SonosControl::Config config(std::uint16_t ssdpPort = 9) const {
        return {"127.0.0.1", ssdpPort, static_cast<std::uint16_t>(speakers.port()), 8};
    }
    // A member's Location has to carry the speaker port in use to count as a room, so a topology
    // served by the fakes must be built with their real port, not with 1400.
    std::string location(const std::string& ip) const {
        return "http://" + ip + ":" + std::to_string(speakers.port()) + "/xml/device_description.xml";
    }
};

TEST(SonosSearch, RequestIsTheExactDatagram) {
    const std::string want =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
        "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
    EXPECT_EQ(std::string(SsdpSearch::request), want);
    // With their line ends the five lines take 21, 28, 22, 7 and 46 bytes, and the closing empty
    // line takes 2, which makes 126. A terminating null counted by mistake would give 127.
    EXPECT_EQ(SsdpSearch::request.size(), 126u);
}

TEST(SonosSearch, ThreeSpeakersOneAnsweringFourTimesGiveThreeSortedAddresses) {
    SsdpResponder responder([](std::size_t) {
        return std::vector<std::string>{"127.0.0.4", "127.0.0.2", "127.0.0.2", "127.0.0.3"};
    });
    auto found = SsdpSearch::run({"127.0.0.1", responder.port()}, 1.0);
    EXPECT_EQ(found, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
    // Sent twice, each the whole request and nothing more.
    auto got = responder.received();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& datagram : got) EXPECT_EQ(datagram, std::string(SsdpSearch::request));
}

TEST(SonosSearch, TimeOutOfZeroOrLessReceivesNothing) {
    SsdpResponder responder([](std::size_t) { return std::vector<std::string>{"127.0.0.2"}; });
    // The responder would answer, so the empty result comes from the time-out alone.
    for (double t : {0.0, -1.0}) EXPECT_TRUE(SsdpSearch::run({"127.0.0.1", responder.port()}, t).empty());
    // Here the time-out is long enough, and it is the unusable address that gives an empty list
    // instead of an exception.
    EXPECT_TRUE(SsdpSearch::run({"not an address", responder.port()}, 1.0).empty());
}

TEST(SonosSearch, SilentFirstSweepLogsOnceAndTheSecondSweepAnswers) {
    LogLines log;
    Household home;
    // The first sweep's two datagrams go unanswered.
    SsdpResponder responder([](std::size_t n) {
        // n counts datagrams from 1, so 1 and 2 get no reply, and 3, the first of the second
        // sweep, gets one.
        return n > 2 ? std::vector<std::string>{"127.0.0.3"} : std::vector<std::string>{};
    });
    SonosControl sonos(home.config(responder.port()), home.http);
    Answer<std::vector<std::string>> found;
    sonos.discover(1.0, found.take());
    EXPECT_EQ(found.wait(), std::vector<std::string>{"127.0.0.3"});
    EXPECT_EQ(log.count("ORLEN_SONOS first sweep found nothing; sweeping once more before reporting none"), 1u);
    // Two sweeps of two datagrams make four. The count is polled because the responder records
    // datagrams independently of the completion.
    EXPECT_TRUE(test::pollFor([&] { return responder.received().size() == 4; }));
}

TEST(SonosSearch, NobodyAnsweringGivesNoneAfterTwoSweeps) {
    LogLines log;
    Household home;
    SsdpResponder responder([](std::size_t) { return std::vector<std::string>{}; });
    SonosControl sonos(home.config(responder.port()), home.http);
    Answer<std::vector<Room>> rooms;
    // Nobody answers here, so a short time-out keeps the two silent sweeps brief.
    sonos.rooms(0.3, rooms.take());
    EXPECT_TRUE(rooms.wait().empty());
    EXPECT_TRUE(test::pollFor([&] { return responder.received().size() == 4; }));
    // With no address found there is no speaker to ask for its topology, so no HTTP request may
    // arrive.
    EXPECT_EQ(home.speakers.at("127.0.0.2").count(), 0u);
}

// Coordinator must stand before ID: the table below has a row with the two swapped, and it yields
// no room. The arguments are inserted as they are, so the caller escapes what needs it.
std::string group(const std::string& coordinator, const std::string& members) {
    return "<ZoneGroup Coordinator=\"" + coordinator + "\" ID=\"" + coordinator + ":1\">" + members + "</ZoneGroup>";
}

// A group yields at most one room, named after the member whose UUID equals the Coordinator, with
// the address taken from that member's Location.
TEST(SonosTopology, RoomsTable) {
    // Port 1400 matches the port passed to rooms() below; the row with port 8080 shows that
    // another one is dropped.
    const std::string loc2 = "http://127.0.0.2:1400/xml/device_description.xml";
    const std::string loc3 = "http://127.0.0.3:1400/xml/device_description.xml";
    using M = FakeSpeakers;
    using Rooms = std::vector<Room>;
    struct Row {
        const char* what;
        std::string state;
        Rooms want;
    };
    const std::string hostile = "Den\" Invisible=\"0\"/><ZoneGroupMember UUID=\"A\" Location=\"" + loc3 +
                                "\" ZoneName=\"Injected";
    // The same text as an attribute value. The attributes must be cut apart before this layer of
    // escaping is undone, or the quotes inside would end the name early.
    const std::string hostileEscaped =
        "Den&quot; Invisible=&quot;0&quot;/&gt;&lt;ZoneGroupMember UUID=&quot;A&quot; Location=&quot;" + loc3 +
        "&quot; ZoneName=&quot;Injected";
    const Row rows[] = {
        {"a pair and a single",
         "<ZoneGroups>" + group("B", M::member("B", loc2, "Living Room") + M::member("C", loc3, "Living Room")) +
             group("A", M::member("A", loc3, "Kitchen", " Icon=\"x\"")) + "</ZoneGroups>",
         Rooms{{"Kitchen", "127.0.0.3"}, {"Living Room", "127.0.0.2"}}},
        {"a member that is not the coordinator names no room",
         group("A", M::member("B", loc2, "Satellite") + M::member("A", loc3, "Bath")), Rooms{{"Bath", "127.0.0.3"}}},
        {"invisible coordinator",
         group("A", M::member("A", loc2, "Hidden", " Invisible=\"1\"")) + group("B", M::member("B", loc3, "Shown")),
         Rooms{{"Shown", "127.0.0.3"}}},
        {"another port and a host name are ignored",
         group("A", M::member("A", "http://127.0.0.2:8080/x.xml", "Port")) +
             group("B", M::member("B", "http://speaker.local:1400/x.xml", "Host")),
         Rooms{}},
        {"an ampersand escaped twice", group("A", M::member("A", loc2, "Kids &amp; Den")),
         Rooms{{"Kids & Den", "127.0.0.2"}}},
        {"an escaped quote stays inside the name", group("A", M::member("A", loc2, hostileEscaped)),
         Rooms{{hostile, "127.0.0.2"}}},
        {"equal names keep the answer's order",
         group("A", M::member("A", loc3, "Same")) + group("B", M::member("B", loc2, "Same")) +
             group("C", M::member("C", loc2, "Attic")),
         Rooms{{"Attic", "127.0.0.2"}, {"Same", "127.0.0.3"}, {"Same", "127.0.0.2"}}},
        {"upper case sorts first", group("A", M::member("A", loc2, "attic")) + group("B", M::member("B", loc3, "Zed")),
         Rooms{{"Zed", "127.0.0.3"}, {"attic", "127.0.0.2"}}},
        {"attributes in another order are no group",
         "<ZoneGroup ID=\"x\" Coordinator=\"A\">" + M::member("A", loc2, "Odd") + "</ZoneGroup>", Rooms{}},
        {"no answer body", "", Rooms{}},
    };
    for (const Row& r : rows) EXPECT_EQ(SonosSoap::rooms(FakeSpeakers::topology(r.state), 1400), r.want) << r.what;
    // Line breaks inside a group body.
    EXPECT_EQ(SonosSoap::rooms(FakeSpeakers::topology(group("A", "\n" + M::member("A", loc2, "Hall") + "\n")), 1400),
              (Rooms{{"Hall", "127.0.0.2"}}));
}

TEST(SonosTopology, ANonSpeakerSortingFirstDoesNotHideTheRooms) {
    Household home;
    // 127.0.0.2 answers the search but has no topology service (404).
    home.speakers.at("127.0.0.3")
        .route(FakeSpeakers::topologyPath,
               FakeReply{200, {}, FakeSpeakers::topology(group("A", FakeSpeakers::member("A", home.location("127.0.0.3"), "Study")))});
    SsdpResponder responder([](std::size_t) { return std::vector<std::string>{"127.0.0.2", "127.0.0.3"}; });
    SonosControl sonos(home.config(responder.port()), home.http);
    Answer<std::vector<Room>> rooms;
    sonos.rooms(1.0, rooms.take());
    EXPECT_EQ(rooms.wait(), (std::vector<Room>{{"Study", "127.0.0.3"}}));
    // One request shows that the failing device was asked and not asked again.
    EXPECT_EQ(home.speakers.at("127.0.0.2").count(), 1u);
    // discover still lists every responder.
    Answer<std::vector<std::string>> found;
    sonos.discover(1.0, found.take());
    EXPECT_EQ(found.wait(), (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
}

TEST(SonosSoapCall, ExactBodyAndHeaders) {
    Household home;
    auto& speaker = home.speakers.at("127.0.0.2");
    speaker.route(FakeSpeakers::transportPath,
                  FakeReply{200, {}, FakeSpeakers::answer("GetTransportInfo", avt,
                                                          "<CurrentTransportState>PAUSED_PLAYBACK</CurrentTransportState>")});
    SonosControl sonos(home.config(), home.http);
    Answer<std::optional<std::string>> state;
    // The address picks the speaker; the room's name does not appear anywhere in the request
    // checked below.
    sonos.transportState({"Den", "127.0.0.2"}, state.take());
    EXPECT_EQ(state.wait(), std::optional<std::string>("PAUSED_PLAYBACK"));
    auto requests = speaker.requests();
    // ASSERT stops the test here, since requests[0] would be read out of range if nothing had
    // arrived.
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/MediaRenderer/AVTransport/Control");
    EXPECT_EQ(r.header("content-type"), std::optional<std::string>("text/xml; charset=\"utf-8\""));
    // The double quotes are part of the header value, around the service type, a # and the action
    // name.
    EXPECT_EQ(r.header("soapaction"), std::optional<std::string>("\"" + avt + "#GetTransportInfo\""));
    EXPECT_EQ(r.body,
              "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetTransportInfo xmlns:u=\"" +
                  avt + "\"><InstanceID>0</InstanceID></u:GetTransportInfo></s:Body></s:Envelope>");
}

// Checks the calls as plain data, without an envelope or a speaker, so a wrong path or argument
// shows up here apart from any network trouble.
TEST(SonosSoapCall, CallTable) {
    struct Row {
        SonosSoap::Call call;
        std::string path, service, action, arguments;
    };
    // Transport calls carry the instance alone, while the volume calls add the Master channel. The
    // order of the elements matters, as the arguments are compared as one string.
    const std::string id = "<InstanceID>0</InstanceID>", master = id + "<Channel>Master</Channel>";
    const std::string t = "/MediaRenderer/AVTransport/Control", v = "/MediaRenderer/RenderingControl/Control";
    const Row rows[] = {
        {SonosSoap::zoneGroupState(), "/ZoneGroupTopology/Control", "urn:schemas-upnp-org:service:ZoneGroupTopology:1",
         "GetZoneGroupState", ""},
        {SonosSoap::play(), t, avt, "Play", id + "<Speed>1</Speed>"},
        {SonosSoap::pause(), t, avt, "Pause", id},
        {SonosSoap::skip(true), t, avt, "Next", id},
        {SonosSoap::skip(false), t, avt, "Previous", id},
        {SonosSoap::stop(), t, avt, "Stop", id},
        {SonosSoap::transportInfo(), t, avt, "GetTransportInfo", id},
        {SonosSoap::positionInfo(), t, avt, "GetPositionInfo", id},
        {SonosSoap::getVolume(), v, rc, "GetVolume", master},
        {SonosSoap::setVolume(150), v, rc, "SetVolume", master + "<DesiredVolume>100</DesiredVolume>"},
        {SonosSoap::setVolume(-5), v, rc, "SetVolume", master + "<DesiredVolume>0</DesiredVolume>"},
        {SonosSoap::setVolume(37), v, rc, "SetVolume", master + "<DesiredVolume>37</DesiredVolume>"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.call.path, r.path) << r.action;
        EXPECT_EQ(r.call.service, r.service) << r.action;
        EXPECT_EQ(r.call.action, r.action);
        EXPECT_EQ(r.call.arguments, r.arguments) << r.action;
    }
}

TEST(SonosSoapCall, AnswerReadings) {
    // A volume is read from plain digits inside CurrentVolume. An empty element, a minus sign or
    // another element name gives nullopt, and so does the 20-digit number, which exceeds the
    // 64-bit maximum of about 9.2e18 and must not wrap round.
    EXPECT_EQ(SonosSoap::volume("<CurrentVolume>42</CurrentVolume>"), 42);
    EXPECT_EQ(SonosSoap::volume("<CurrentVolume></CurrentVolume>"), std::nullopt);
    EXPECT_EQ(SonosSoap::volume("<CurrentVolume>-3</CurrentVolume>"), std::nullopt);
    EXPECT_EQ(SonosSoap::volume("<CurrentVolume>99999999999999999999</CurrentVolume>"), std::nullopt);
    EXPECT_EQ(SonosSoap::volume("<Volume>42</Volume>"), std::nullopt);
    // An empty element is an answer with an empty state, which differs from the nullopt for a
    // missing element.
    EXPECT_EQ(SonosSoap::transportState("<CurrentTransportState></CurrentTransportState>"), "");
    EXPECT_EQ(SonosSoap::transportState("<CurrentTransportState>STOPPED</CurrentTransportState>"), "STOPPED");
    EXPECT_EQ(SonosSoap::transportState("no state"), std::nullopt);
}

TEST(SonosSoapCall, FailuresLogTheStatusAndReportFalse) {
    LogLines log;
    Household home;
    home.speakers.at("127.0.0.2").route(FakeSpeakers::transportPath, FakeReply::withStatus(500));
    home.speakers.at("127.0.0.3").route(FakeSpeakers::transportPath, FakeReply{200, {}, "", 0, true});
    // 2u << 20 is 2 * 1,048,576 = 2,097,152 bytes of x without a CurrentVolume element, so there
    // is no volume to read from it.
    home.speakers.at("127.0.0.4").route(FakeSpeakers::renderingPath, FakeReply{200, {}, std::string(2u << 20, 'x')});
    SonosControl::Config config = home.config();
    // Lowered so that the unanswered Stop call ends soon. As no HTTP status was received, the log
    // line then shows 0.
    config.soapLimit = 0.5;
    SonosControl sonos(config, home.http);

    Answer<bool> refused, silent;
    sonos.pause({"A", "127.0.0.2"}, refused.take());
    EXPECT_FALSE(refused.wait());
    EXPECT_EQ(log.count("ORLEN_SONOS 127.0.0.2 Pause -> HTTP 500"), 1u);

    sonos.stop({"B", "127.0.0.3"}, silent.take());
    EXPECT_FALSE(silent.wait());
    EXPECT_EQ(log.count("ORLEN_SONOS 127.0.0.3 Stop -> HTTP 0"), 1u);

    Answer<std::optional<long long>> big;
    sonos.volume({"C", "127.0.0.4"}, big.take());
    EXPECT_EQ(big.wait(), std::nullopt);
    // A body of non-UTF-8 bytes is no answer either.
    home.speakers.at("127.0.0.4").route(FakeSpeakers::transportPath, FakeReply{200, {}, "\xff\xfe<x>"});
    // The status is logged even when it is 200: the exchange itself worked, but its text cannot be
    // used, so the caller gets nullopt.
    Answer<std::optional<std::string>> bytes;
    sonos.positionInfo({"C", "127.0.0.4"}, bytes.take());
    EXPECT_EQ(bytes.wait(), std::nullopt);
    EXPECT_EQ(log.count("ORLEN_SONOS 127.0.0.4 GetPositionInfo -> HTTP 200"), 1u);
    // An optional completion may be left out; the call is still made.
    sonos.resume({"A", "127.0.0.2"});
    // With no completion to wait for, the request itself is awaited: the earlier Pause was this
    // speaker's first and the resume is its second.
    EXPECT_TRUE(home.speakers.at("127.0.0.2").waitForRequests(2));
}

TEST(SonosSoapCall, SetVolumeClampsAndReadsBack) {
    Household home;
    auto& speaker = home.speakers.at("127.0.0.2");
    // Reading and setting the volume share one path, so the reply is chosen by the action in the
    // SOAPACTION header.
    speaker.route(FakeSpeakers::renderingPath, [](const test::FakeRequest& r, std::size_t) {
        if (r.header("soapaction")->find("#GetVolume") != std::string::npos)
            return FakeReply{200, {}, FakeSpeakers::answer("GetVolume", rc, "<CurrentVolume>42</CurrentVolume>")};
        return FakeReply{200, {}, FakeSpeakers::answer("SetVolume", rc, "")};
    });
    SonosControl sonos(home.config(), home.http);
    // A new Answer is made for each level, since wait() expects exactly one completion. Waiting
    // inside the loop also fixes the order of the recorded requests.
    for (long long level : {150LL, -5LL}) {
        Answer<bool> done;
        sonos.setVolume({"Den", "127.0.0.2"}, level, done.take());
        EXPECT_TRUE(done.wait());
    }
    Answer<std::optional<long long>> volume;
    sonos.volume({"Den", "127.0.0.2"}, volume.take());
    EXPECT_EQ(volume.wait(), 42);
    auto requests = speaker.requests();
    // Two settings and one reading. The level 150 was sent as 100 in the first request, and -5 as
    // 0 in the second.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].body.find("<DesiredVolume>100</DesiredVolume>"), std::string::npos);
    EXPECT_NE(requests[1].body.find("<DesiredVolume>0</DesiredVolume>"), std::string::npos);
}

TEST(SonosSoapCall, PlaySendsTheEscapedURIThenPlayAndNoPlayAfterARefusal) {
    Household home;
    auto& good = home.speakers.at("127.0.0.2");
    // The same reply serves both actions. It names the action X and still counts as success, so
    // play() does not depend on the action name in the answer.
    good.route(FakeSpeakers::transportPath, FakeReply{200, {}, FakeSpeakers::answer("X", avt, "")});
    home.speakers.at("127.0.0.3").route(FakeSpeakers::transportPath, FakeReply::withStatus(500));
    SonosControl sonos(home.config(), home.http);
    const std::string url = "http://192.168.1.20:47839/stream/a?k=1&t=2";
    const std::string title = "Tom & \"Jerry\" <live>";

    Answer<bool> played;
    sonos.play(url, {"Den", "127.0.0.2"}, title, played.take());
    EXPECT_TRUE(played.wait());
    auto requests = good.requests();
    // The order matters: the speaker has to be given the URI before Play can start it, so Play is
    // sent second.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("soapaction"), "\"" + avt + "#SetAVTransportURI\"");
    EXPECT_EQ(requests[1].header("soapaction"), "\"" + avt + "#Play\"");
    const std::string didl = SonosSoap::didl(title, url);
    // Compared with literal text, because the expected arguments below are built with didl()
    // itself and would not reveal a mistake in it.
    EXPECT_EQ(didl,
              "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
              "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
              "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><item id=\"orlen\" parentID=\"-1\" "
              "restricted=\"1\"><dc:title>Tom &amp; &quot;Jerry&quot; &lt;live&gt;</dc:title>"
              "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
              "<res protocolInfo=\"http-get:*:audio/mpeg:*\">http://192.168.1.20:47839/stream/a?k=1&amp;t=2</res>"
              "</item></DIDL-Lite>");
    // The URL is escaped once in CurrentURI, where & becomes &amp;. In the metadata it is escaped
    // inside the DIDL text and again with the whole of it, so & becomes &amp;amp; there.
    const std::string args = "<InstanceID>0</InstanceID><CurrentURI>http://192.168.1.20:47839/stream/a?k=1&amp;t=2"
                             "</CurrentURI><CurrentURIMetaData>" +
                             SonosSoap::escape(didl) + "</CurrentURIMetaData>";
    // The path stays empty because it is not part of the envelope; service, action and arguments
    // make up the body.
    EXPECT_EQ(requests[0].body, SonosSoap::envelope({"", avt, "SetAVTransportURI", args}));
    // The URL escaped twice inside the metadata, the title's ampersand too.
    EXPECT_NE(requests[0].body.find("k=1&amp;amp;t=2&lt;/res&gt;"), std::string::npos);
    EXPECT_NE(requests[0].body.find("Tom &amp;amp; &amp;quot;Jerry"), std::string::npos);
    EXPECT_EQ(requests[1].body, SonosSoap::envelope(SonosSoap::play()));

    Answer<bool> refused;
    sonos.play(url, {"Hall", "127.0.0.3"}, title, refused.take());
    EXPECT_FALSE(refused.wait());
    // A count of one means that the refused SetAVTransportURI was not followed by Play, which
    // could otherwise start whatever the speaker had loaded before.
    EXPECT_EQ(home.speakers.at("127.0.0.3").count(), 1u);
}

TEST(SonosSoapCall, EscapingLeavesTheApostrophe) {
    // The ampersands that the escaping itself adds stay single: < gives &lt; and not &amp;lt;.
    EXPECT_EQ(SonosSoap::escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
    // Text that is already escaped is escaped again and not recognised as such; the nested
    // metadata in play() relies on this.
    EXPECT_EQ(SonosSoap::escape("&amp;"), "&amp;amp;");
}

// A loopback or wildcard host means this computer, which a speaker cannot reach under that name,
// so the LAN address takes its place.
TEST(SonosAddresses, ReachableURLTable) {
    const std::optional<std::string> lan = "192.168.1.20";
    struct Row {
        std::string url;
        std::optional<std::string> lan;
        std::optional<std::string> want;
    };
    const Row rows[] = {
        {"http://127.0.0.1:47839/stream/abc?k=1", lan, "http://192.168.1.20:47839/stream/abc?k=1"},
        {"https://localhost/x", lan, "https://192.168.1.20/x"},
        {"http://[::1]:8000/a", lan, "http://192.168.1.20:8000/a"},
        {"http://0.0.0.0:9/a?b=c", lan, "http://192.168.1.20:9/a?b=c"},
        {"http://192.168.1.5:8080/stream/x", lan, "http://192.168.1.5:8080/stream/x"},
        {"http://192.168.1.5:8080/stream/x", std::nullopt, "http://192.168.1.5:8080/stream/x"},
        {"file:///music/a.mp3", lan, std::nullopt},
        {"ftp://127.0.0.1/a", lan, std::nullopt},
        {"/stream/abc", lan, std::nullopt},
        {"http:///path", lan, std::nullopt},
        {"http://127.0.0.1:47839/stream/abc", std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(SonosSoap::reachableURL(r.url, r.lan), r.want) << r.url;
}

}  // namespace
}  // namespace orlen
