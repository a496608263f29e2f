// The Play menu's Sonos rooms against loopback speakers of the tests' own:
// searches, the four looks of the menu, sending the player's item and
// stopping, with the notices recorded in place of the cards.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Mesh/SonosRooms.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "support/FakeSonos.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::sonos_rooms_test {
namespace {

using test::FakeReply;
using test::FakeRequest;
using test::FakeSpeakers;
using test::SsdpResponder;
using Room = SonosControl::Room;

const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";

// Collects log lines for as long as it lives. A test declares it before its Fixture, so it is
// destroyed after it and still receives what the fixture's teardown logs.
class LogLines {
public:
    LogLines() { Log::setSink(&LogLines::take, this); }
    ~LogLines() { Log::setSink(nullptr, nullptr); }
    // Returns a copy taken under the lock, so a test may call it again and again from a wait while
    // lines are still arriving. Lines about single HTTP exchanges are left out, which lets tests
    // compare the whole list.
    std::vector<std::string> sonos() const {
        std::lock_guard g(lock_);
        std::vector<std::string> out;
        for (const auto& l : lines_)
            if (l.starts_with("ORLEN_SONOS ") && l.find(" -> HTTP") == std::string::npos) out.push_back(l);
        return out;
    }

private:
    // A plain static function, because the sink takes a function and a pointer; the pointer given
    // to setSink comes back as self.
    static void take(std::string_view line, void* self) {
        auto* me = static_cast<LogLines*>(self);
        std::lock_guard g(me->lock_);
        me->lines_.emplace_back(line);
    }
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// The SOAPACTION value is quoted and ends in the action's name. With "u#Play", quotes included,
// the size is 8 and the hash is at 2, so four characters from index 3 give Play. The length counts
// on the closing quote. Without a header or a hash the result is empty.
std::string actionOf(const FakeRequest& r) {
    std::string header = r.header("soapaction").value_or("");
    auto hash = header.find('#');
    return hash == std::string::npos ? std::string() : header.substr(hash + 1, header.size() - hash - 2);
}

struct Notice {
    std::string title, message;
    bool operator==(const Notice&) const = default;
};

struct Fixture {
    FakeSpeakers speakers{{"127.0.0.2", "127.0.0.3"}};
    // Atomic because a test changes it while the speaker's handler may be reading it. It must stay
    // below the number of households given to the constructor.
    std::atomic<int> topologyAnswer{0};  // which of `answers` the speaker gives
    std::vector<std::string> answers;
    SsdpResponder responder{[](std::size_t) { return std::vector<std::string>{"127.0.0.2"}; }};
    HttpClient http;
    SonosControl sonos{{"127.0.0.1", responder.port(), static_cast<std::uint16_t>(speakers.port()), 8}, http};
    bool answered = true;
    std::optional<SonosRooms::Item> playing;
    std::optional<std::string> lan = std::string("192.168.1.20");
    std::vector<Notice> notices;
    // The callbacks read the fixture's fields at the time of the call, so a test can change them
    // between two calls. Being the last member, it is destroyed first, while everything the
    // callbacks refer to still exists.
    SonosRooms rooms{SonosRooms::Setup{
        sonos, [this] { return answered; }, [this] { return playing; },
        [](const std::string& url) {
            // The Dropbox link proxy listens at 4242 in these tests.
            return url.find(":4242/") != std::string::npos ? url + "?k=launchkey" : url;
        },
        [this](const std::string& url) -> std::optional<std::string> {
            if (!lan) return std::nullopt;
            const std::string loop = "127.0.0.1";
            auto at = url.find(loop);
            return at == std::string::npos ? url : url.substr(0, at) + *lan + url.substr(at + loop.size());
        },
        [this](const std::string& title, const std::string& message) { notices.push_back({title, message}); }, 0.3}};

    std::string location(const std::string& ip) const {
        return "http://" + ip + ":" + std::to_string(speakers.port()) + "/x.xml";
    }
    // Puts each room in a group of its own, as its own coordinator: the default household gives
    // Kitchen U0 and Den U1. An empty list gives a topology without groups, which is how a search
    // comes to find no rooms.
    std::string groups(const std::vector<Room>& list) const {
        std::string all;
        int n = 0;
        for (const auto& r : list) {
            const std::string uuid = "U" + std::to_string(n++);
            all += "<ZoneGroup Coordinator=\"" + uuid + "\" ID=\"" + uuid + ":1\">" +
                   FakeSpeakers::member(uuid, location(r.ip), r.name) + "</ZoneGroup>";
        }
        return FakeSpeakers::topology(all);
    }
    explicit Fixture(std::vector<std::vector<Room>> households = {{{"Kitchen", "127.0.0.3"}, {"Den", "127.0.0.2"}}}) {
        for (const auto& h : households) answers.push_back(groups(h));
        speakers.at("127.0.0.2").route(FakeSpeakers::topologyPath, [this](const FakeRequest&, std::size_t) {
            return FakeReply{200, {}, answers[static_cast<std::size_t>(topologyAnswer.load())]};
        });
        // Both speakers accept whatever transport action arrives, echoing its name in the reply; a
        // test that wants a refusal routes the path again.
        for (const char* ip : {"127.0.0.2", "127.0.0.3"})
            speakers.at(ip).route(FakeSpeakers::transportPath, [](const FakeRequest& r, std::size_t) {
                return FakeReply{200, {}, FakeSpeakers::answer(actionOf(r), avt, "")};
            });
    }
    // Call it after a refresh() that was allowed to search: that sets searched back to false, and
    // without it an earlier true would end the wait at once.
    void searchDone() {
        EXPECT_TRUE(test::waitFor([&] { return rooms.searched.get(); }));
    }
    // Transport actions in order of arrival. Topology requests are skipped, so a refresh before a
    // send does not disturb the expected lists.
    std::vector<std::string> sent(const std::string& ip) {
        std::vector<std::string> all;
        for (const auto& r : speakers.at(ip).requests())
            if (r.path == FakeSpeakers::transportPath) all.push_back(actionOf(r));
        return all;
    }
};

// In name order, although the default topology reports Kitchen first: a match also shows that the
// rooms were sorted.
const std::vector<Room> both = {{"Den", "127.0.0.2"}, {"Kitchen", "127.0.0.3"}};

TEST(SonosRooms, WithoutTheAnswerItWaitsAndSendsNothing) {
    Fixture f;
    f.answered = false;
    EXPECT_FALSE(f.rooms.searched.get());
    f.rooms.refresh();
    EXPECT_TRUE(f.rooms.waitingForLocalNetwork.get());
    // Searched turns true although no search ran; only the waiting flag tells this from a search
    // that found nothing.
    EXPECT_TRUE(f.rooms.searched.get());
    EXPECT_TRUE(f.rooms.rooms->empty());
    // Work already posted is run first, so a search started late would show up in the check below.
    EXPECT_TRUE(test::drainPosted());
    EXPECT_TRUE(f.responder.received().empty());
    // The answer given: the search runs and the waiting look goes.
    f.answered = true;
    // A second refresh() is what starts the search; the answer is only looked at when one is
    // called.
    f.rooms.refresh();
    EXPECT_FALSE(f.rooms.waitingForLocalNetwork.get());
    EXPECT_FALSE(f.rooms.searched.get());
    f.searchDone();
    EXPECT_EQ(f.rooms.rooms.get(), both);
}

TEST(SonosRooms, TheOldListStaysUntilTheNewSearchEndsEvenWhenItFindsNone) {
    LogLines log;
    Fixture f({{{"Kitchen", "127.0.0.3"}, {"Den", "127.0.0.2"}}, {}});
    f.rooms.refresh();
    f.searchDone();
    EXPECT_EQ(f.rooms.rooms.get(), both);
    f.topologyAnswer = 1;
    f.rooms.refresh();
    EXPECT_FALSE(f.rooms.searched.get());
    EXPECT_EQ(f.rooms.rooms.get(), both);
    f.searchDone();
    EXPECT_TRUE(f.rooms.rooms->empty());
    // One line for each finished search, the empty one included.
    EXPECT_EQ(log.sonos(), (std::vector<std::string>{"ORLEN_SONOS rooms: Den, Kitchen", "ORLEN_SONOS rooms: "}));
}

TEST(SonosRooms, NothingPlayingOrNoAddressShowsItsNoticeAndSendsNothing) {
    LogLines log;
    Fixture f;
    const Room den{"Den", "127.0.0.2"};
    f.rooms.send(den);
    f.playing = SonosRooms::Item{"http://127.0.0.1:5100/stream/abc", "Blue"};
    f.lan.reset();
    f.rooms.send(den);
    // The first send fails for want of an item, the second for want of a LAN address, and each
    // adds just one notice.
    EXPECT_EQ(f.notices,
              (std::vector<Notice>{
                  {"Nothing is playing yet", "Start a track or a film in the Library first, then choose Den again. "
                                             "This menu sends whatever is playing here to the speaker."},
                  {"Den cannot reach this computer",
                   "This computer has no address on the local network right now, so the speaker has nowhere to fetch "
                   "from. Check the Wi-Fi or Ethernet connection and try again."}}));
    EXPECT_EQ(log.sonos(), (std::vector<std::string>{
                               "ORLEN_SONOS nothing playing in the library to send",
                               "ORLEN_SONOS http://127.0.0.1:5100/stream/abc is not reachable by a speaker"}));
    // A send turned away before reaching the speaker is not remembered as the last room.
    EXPECT_FALSE(f.rooms.lastSent());
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(f.speakers.at("127.0.0.2").count(), 0u);
}

TEST(SonosRooms, ADropboxTrackKeepsItsKeyAndGetsTheLanHost) {
    LogLines log;
    Fixture f;
    f.playing = SonosRooms::Item{"http://127.0.0.1:4242/stream/song.mp3", "Song"};
    f.rooms.send({"Den", "127.0.0.2"});
    // Two requests make up a play: the address first, then Play. No refresh ran, so no topology
    // request can be at the front.
    ASSERT_TRUE(f.speakers.at("127.0.0.2").waitForRequests(2));
    auto first = f.speakers.at("127.0.0.2").requests().front();
    EXPECT_EQ(actionOf(first), "SetAVTransportURI");
    EXPECT_NE(first.body.find("<CurrentURI>http://192.168.1.20:4242/stream/song.mp3?k=launchkey</CurrentURI>"),
              std::string::npos)
        << first.body;
    // The result is logged only after the speaker has replied, so it needs its own wait.
    EXPECT_TRUE(test::waitFor([&] { return log.sonos().size() == 1; }));
    EXPECT_EQ(log.sonos().back(), "ORLEN_SONOS play on Den -> ok");
    EXPECT_TRUE(f.notices.empty());
}

TEST(SonosRooms, StopGoesToTheLastRoomSentToElseToEveryRoom) {
    Fixture f;
    f.rooms.refresh();
    f.searchDone();
    // Nothing has been sent yet, so the stop goes to the rooms the search found; without the
    // refresh above there would be none.
    f.rooms.stopAll();
    EXPECT_TRUE(test::pollFor([&] { return f.sent("127.0.0.2") == std::vector<std::string>{"Stop"} &&
                                           f.sent("127.0.0.3") == std::vector<std::string>{"Stop"}; }));
    f.playing = SonosRooms::Item{"http://127.0.0.1:5100/stream/a", "A"};
    f.rooms.send({"Den", "127.0.0.2"});
    f.rooms.send({"Kitchen", "127.0.0.3"});
    // The two sends run at once: both are done before the stop.
    EXPECT_TRUE(test::pollFor([&] { return f.sent("127.0.0.2").size() == 3 && f.sent("127.0.0.3").size() == 3; }));
    f.rooms.stopAll();
    // Kitchen was sent to last, so its Stop is the fourth action there, after Stop,
    // SetAVTransportURI and Play.
    EXPECT_TRUE(test::pollFor([&] { return f.sent("127.0.0.3").size() == 4; }));
    EXPECT_EQ(f.sent("127.0.0.3").back(), "Stop");
    EXPECT_TRUE(test::drainPosted());
    // Den still has three actions: the second stop did not reach it.
    EXPECT_EQ(f.sent("127.0.0.2"), (std::vector<std::string>{"Stop", "SetAVTransportURI", "Play"}));
}

TEST(SonosRooms, ARefusedPlayLogsFailedShowsDidNotStartAndLaterStopsGoThere) {
    LogLines log;
    Fixture f;
    // Replaces the fixture's handler for Kitchen: setting the address fails, while other actions
    // still succeed.
    f.speakers.at("127.0.0.3").route(FakeSpeakers::transportPath, [](const FakeRequest& r, std::size_t) {
        if (actionOf(r) == "SetAVTransportURI") return FakeReply{500, {}, "<s:Fault/>"};
        return FakeReply{200, {}, FakeSpeakers::answer(actionOf(r), avt, "")};
    });
    f.playing = SonosRooms::Item{"http://127.0.0.1:5100/stream/a", "A"};
    f.rooms.send({"Kitchen", "127.0.0.3"});
    EXPECT_TRUE(test::waitFor([&] { return !f.notices.empty(); }));
    EXPECT_EQ(f.notices.back(),
              (Notice{"Kitchen did not start",
                      "The speaker refused the track. It may be grouped with another room, playing from a different "
                      "app, or off the network. Open the Sonos app, make sure Kitchen is idle, and try again."}));
    // Read without a wait, so the line has to be written by the time the notice is seen.
    EXPECT_EQ(log.sonos().back(), "ORLEN_SONOS play on Kitchen -> FAILED");
    f.rooms.stopAll();
    EXPECT_TRUE(test::pollFor([&] { return f.sent("127.0.0.3").size() == 2; }));
    // No Play follows the refused address. The room list is empty here, as no search ran, so the
    // Stop can only come from the remembered room: a refused send counts as the last one.
    EXPECT_EQ(f.sent("127.0.0.3"), (std::vector<std::string>{"SetAVTransportURI", "Stop"}));
}

}  // namespace
}  // namespace orlen::sonos_rooms_test
