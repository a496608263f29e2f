// The room devices hub against loopback speakers of the tests' own (an SSDP
// responder and HTTP speakers on 127.0.0.2..3) and a Spotify that is a
// python-dbusmock MPRIS player on the test's session bus.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <gio/gio.h>

#include <atomic>
#include <csignal>
#include <mutex>

#include "ChannelKeys/DeviceRemotePolicy.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MprisPlayer.hpp"
#include "RoomDevices/DeviceHub.hpp"
#include "support/FakeSonos.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::device_hub_test {
namespace {

using test::FakeReply;
using test::FakeRequest;
using test::FakeSpeakers;
using test::SsdpResponder;

const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";
const std::string rc = "urn:schemas-upnp-org:service:RenderingControl:1";
const std::string topologyService = "urn:schemas-upnp-org:service:ZoneGroupTopology:1";

// One speaker's state as its SOAP answers tell it.
struct SpeakerState {
    // Paused at 95 suits the command tests: playPause has to send Play, and a step of 30 runs into
    // the upper limit of 100.
    std::string transport = "PAUSED_PLAYBACK";
    int volume = 95;
    bool silent = false;  // reads hang
};

// Takes the action's name from the quoted SOAPACTION header: the text after '#', less the closing
// quote. For "a#Play" in its quotes the size is 8 and '#' is at 2, so 8 - 2 - 2 = 4 characters
// from position 3 give Play. A request without the header or without '#' gives an empty name.
std::string actionOf(const FakeRequest& r) {
    std::string header = r.header("soapaction").value_or("");
    auto hash = header.find('#');
    if (hash == std::string::npos) return {};
    return header.substr(hash + 1, header.size() - hash - 2);
}

using Rooms = std::vector<std::pair<std::string, std::string>>;

// A household of two loopback speakers, the responder that announces them and the SonosControl
// under test. The order of the members matters: answering_ comes before responder_, whose callback
// reads it, and sonos_ comes after the speakers, the responder and the HTTP client, whose ports
// and reference it is built from.
class Home {
public:
    // Rooms: name and address, in the topology's order.
    explicit Home(std::vector<std::pair<std::string, std::string>> rooms)
        : speakers_({"127.0.0.2", "127.0.0.3"}),
          responder_([this](std::size_t) {
              std::vector<std::string> ips;
              if (answering_) ips.push_back("127.0.0.2");
              return ips;
          }),
          sonos_({"127.0.0.1", responder_.port(), static_cast<std::uint16_t>(speakers_.port()), 8}, http_) {
        std::string groups;
        int n = 0;
        for (const auto& [name, ip] : rooms) {
            // Rooms are numbered R0, R1 and so on, and each is the coordinator of its own group,
            // so no two rooms play together.
            const std::string uuid = "R" + std::to_string(n++);
            groups += "<ZoneGroup Coordinator=\"" + uuid + "\" ID=\"" + uuid + ":1\">" +
                      FakeSpeakers::member(uuid, "http://" + ip + ":" + std::to_string(speakers_.port()) + "/x.xml", name) +
                      "</ZoneGroup>";
        }
        speakers_.at("127.0.0.2").route(FakeSpeakers::topologyPath,
                                        FakeReply{200, {}, FakeSpeakers::topology("<ZoneGroups>" + groups + "</ZoneGroups>")});
        for (const char* ip : {"127.0.0.2", "127.0.0.3"}) {
            state_[ip] = {};
            // The address is captured as a string of its own, and `this` ties the routes to this
            // object, which therefore must stay where it was built.
            speakers_.at(ip).route(FakeSpeakers::transportPath,
                                   [this, ip = std::string(ip)](const FakeRequest& r, std::size_t) { return answer(ip, r); });
            speakers_.at(ip).route(FakeSpeakers::renderingPath,
                                   [this, ip = std::string(ip)](const FakeRequest& r, std::size_t) { return answer(ip, r); });
        }
    }

    SonosControl& sonos() { return sonos_; }
    test::FakeService& speaker(const std::string& ip) { return speakers_.at(ip); }
    const SsdpResponder& responder() const { return responder_; }
    // state_ is shared between the test and the speakers' answers, so both sides take lock_. The
    // new state holds from the next request on.
    void set(const std::string& ip, SpeakerState s) {
        std::lock_guard g(lock_);
        state_[ip] = s;
    }
    // Turned off, the next discovery finds nobody, while the speakers themselves go on serving
    // requests.
    void answering(bool on) { answering_ = on; }
    // The actions the speaker at `ip` was sent, in order.
    std::vector<std::string> actions(const std::string& ip) {
        std::vector<std::string> all;
        for (const auto& r : speakers_.at(ip).requests()) all.push_back(actionOf(r));
        return all;
    }
    std::vector<FakeRequest> requests(const std::string& ip) { return speakers_.at(ip).requests(); }

private:
    // Answers both the transport and the rendering path. The state is copied under the lock, and
    // the reply is then built without holding it.
    FakeReply answer(const std::string& ip, const FakeRequest& r) {
        SpeakerState s;
        {
            std::lock_guard g(lock_);
            s = state_[ip];
        }
        const std::string action = actionOf(r);
        // The actions that only read are those whose names begin with "Get". A silent speaker
        // hangs on these alone and still answers commands at once.
        const bool read = action.starts_with("Get");
        if (s.silent && read) return FakeReply{200, {}, {}, 0, true};
        if (action == "GetTransportInfo")
            return {200, {}, FakeSpeakers::answer(action, avt, "<CurrentTransportState>" + s.transport + "</CurrentTransportState>")};
        if (action == "GetVolume")
            return {200, {}, FakeSpeakers::answer(action, rc, "<CurrentVolume>" + std::to_string(s.volume) + "</CurrentVolume>")};
        if (action == "GetPositionInfo")
            return {200, {}, FakeSpeakers::answer(action, avt, "<TrackMetaData>&lt;dc:title&gt;Blue&lt;/dc:title&gt;&lt;dc:creator&gt;Ana&lt;/dc:creator&gt;</TrackMetaData>")};
        // Commands succeed but leave state_ as it was: after a SetVolume to 100 the speaker still
        // reports 95. Only set() changes what a speaker says.
        return {200, {}, FakeSpeakers::answer(action, action == "SetVolume" ? rc : avt, "")};
    }

    FakeSpeakers speakers_;
    std::atomic<bool> answering_{true};
    SsdpResponder responder_;
    HttpClient http_;
    SonosControl sonos_;
    std::mutex lock_;
    std::map<std::string, SpeakerState> state_;
};

// Stands in for the Avahi browse: it counts the starts and keeps the callback, so that a test can
// hand in services whenever it likes.
class CountingBrowse final : public ServiceBrowse {
public:
    void start(std::function<void(std::vector<Found>)> changed) override {
        ++starts;
        this->changed = std::move(changed);
    }
    int starts = 0;
    std::function<void(std::vector<Found>)> changed;
};

// A hub over `home` with a Spotify at `spotifyName` on the session bus.
struct Hub {
    // By default Spotify is looked for under a name that nobody owns, so it reads as notRunning.
    // `answered` is what the hub is told about the local network question; while it is false the
    // hub neither discovers rooms nor browses.
    Hub(Home& home, bool answered, std::string spotifyName = "org.mpris.MediaPlayer2.nobody_here", double spotifyLimit = 3)
        : spotify(std::move(spotifyName), {}, spotifyLimit),
          hub(DeviceHub::Setup{home.sonos(), spotify, clock, [answered] { return answered; },
                               [this](const std::string& line) { log.push_back(line); }, &browse},
              DeviceHub::Config{8, 180, 0.3, 0.05, 2}) {}
    // Reads the list once a refresh has ended.
    std::vector<ControlDeviceState> listed() {
        // refreshing() is asked first because current() may itself start a refresh. Once the list
        // has aged, a test must call current() before this function: otherwise the wait ends at
        // once on the old list.
        EXPECT_TRUE(test::waitFor([&] { return !hub.refreshing() && hub.current().has_value(); }));
        return hub.current().value_or(std::vector<ControlDeviceState>{});
    }
    // Runs the command's task to its end while the main loop turns. On a time-out it returns a
    // text that matches no expected sentence, so the caller's comparison fails too.
    std::string perform(const std::string& target, const std::string& action, std::optional<std::int64_t> by = {}) {
        std::optional<std::string> said;
        hub.perform(target, action, by).start([&](std::string s) { said = s; });
        EXPECT_TRUE(test::waitFor([&] { return said.has_value(); }));
        return said.value_or("(no answer)");
    }
    // Time moves only when a test advances it, so the age of a list is exact and does not depend
    // on how fast the machine is.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    CountingBrowse browse;
    std::vector<std::string> log;
    MprisPlayer spotify;
    // Declared last because it is built from the members above, and so it is also destroyed before
    // they are.
    DeviceHub hub;
};

std::vector<std::string> names(const std::vector<ControlDeviceState>& list) {
    std::vector<std::string> all;
    for (const auto& d : list) all.push_back(d.name);
    return all;
}

// The result refers into `list`. With a temporary such as h.listed() it has to be used within the
// same expression or copied, as `auto spotify = named(...)` does.
const ControlDeviceState& named(const std::vector<ControlDeviceState>& list, const std::string& name) {
    for (const auto& d : list)
        if (d.name == name) return d;
    throw std::runtime_error("no device " + name);
}

TEST(DeviceHub, FirstReadGivesNoneThenTheListAndNothingNewWithinEightSeconds) {
    Home home(Rooms{{"Living Room", "127.0.0.2"}, {"Kitchen", "127.0.0.3"}});
    Hub h(home, true);
    // The first read has nothing to give, but it starts the first refresh and the browse.
    EXPECT_FALSE(h.hub.current().has_value());
    EXPECT_EQ(h.browse.starts, 1);
    auto list = h.listed();
    // The rooms come sorted by name and not in the topology's order, which had Living Room first;
    // Spotify follows them.
    EXPECT_EQ(names(list), (std::vector<std::string>{"Kitchen", "Living Room", "Spotify"}));
    const auto& living = named(list, "Living Room");
    EXPECT_EQ(living.id, DeviceRemotePolicy::mintId("sonos", "Living Room"));
    EXPECT_EQ(living.status, "paused");
    EXPECT_EQ(living.volume, 95);
    EXPECT_EQ(living.title, std::optional<std::string>("Blue"));
    EXPECT_EQ(living.artist, std::optional<std::string>("Ana"));
    EXPECT_EQ(living.actions, (std::vector<std::string>{"previous", "playPause", "next", "volume"}));
    EXPECT_EQ(named(list, "Spotify").status, "notRunning");
    // Spelled out in full, so a change in how ids are formed fails here even if mintId and the hub
    // change together.
    EXPECT_EQ(named(list, "Spotify").id, "spotify-77d3aeb5");

    // Within 8 s nothing is read again; past 8 s a read starts the next refresh.
    const std::size_t reads = home.requests("127.0.0.3").size();
    // Exactly 8 s still counts as fresh; the step to 8.5 below is the first that is too old.
    h.clock->advance(8);
    h.hub.current();
    EXPECT_FALSE(h.hub.refreshing());
    EXPECT_TRUE(test::drainPosted());
    EXPECT_EQ(home.requests("127.0.0.3").size(), reads);
    h.clock->advance(0.5);
    h.hub.current();
    EXPECT_TRUE(h.hub.refreshing());
    EXPECT_EQ(h.browse.starts, 1);
    h.listed();
    // Three more requests are one refresh of a room: its transport state, its volume and its
    // position. This speaker serves no topology, so no discovery request is mixed into the count.
    EXPECT_EQ(home.requests("127.0.0.3").size(), reads + 3);
}

TEST(DeviceHub, WithoutTheLocalNetworkAnswerOnlySpotifyAndNoBrowse) {
    Home home(Rooms{{"Living Room", "127.0.0.2"}});
    Hub h(home, false);
    h.hub.current();
    auto list = h.listed();
    EXPECT_EQ(names(list), std::vector<std::string>{"Spotify"});
    EXPECT_EQ(h.browse.starts, 0);
    // No search was sent and no speaker was asked, so the missing answer holds back the traffic
    // and not just the listing.
    EXPECT_TRUE(home.responder().received().empty());
    EXPECT_TRUE(home.requests("127.0.0.2").empty());
}

TEST(DeviceHub, RoomsOfOneIdKeepTheFirstAndAnEmptyDiscoveryKeepsTheRooms) {
    // The two names differ only in case and mint the same id. The first in the topology wins, and
    // the second speaker is never asked for its state.
    Home home(Rooms{{"Living Room", "127.0.0.2"}, {"living room", "127.0.0.3"}});
    Hub h(home, true);
    h.hub.current();
    auto list = h.listed();
    EXPECT_EQ(names(list), (std::vector<std::string>{"Living Room", "Spotify"}));
    EXPECT_TRUE(home.requests("127.0.0.3").empty());

    // Nobody answers the next discovery (the rooms are old): the room stays.
    home.answering(false);
    // 200 s makes the known rooms old enough to be looked for again, not only to have their state
    // read again.
    h.clock->advance(200);
    h.hub.current();
    EXPECT_EQ(names(h.listed()), (std::vector<std::string>{"Living Room", "Spotify"}));
}

TEST(DeviceHub, AnAppleTVIsListedLastWithItsNoteAndTakesNoCommand) {
    Home home(Rooms{{"Den", "127.0.0.2"}});
    Hub h(home, true);
    h.hub.current();
    // The first list comes before the services because the browse, and with it the stored
    // callback, starts only on a read.
    h.listed();
    ASSERT_TRUE(h.browse.changed);
    // Bedroom is announced twice and listed once. A model with a leading space still counts, while
    // another maker's model or none at all is left out.
    h.browse.changed({{"Bedroom", "AppleTV14,1"}, {"Bedroom", "AppleTV6,2"}, {"Printer", "HP"}, {"Attic", " AppleTV5,3"},
                      {"NoModel", std::nullopt}});
    // Past the 8 s the next read starts a refresh, and its list takes in the services just handed
    // over.
    h.clock->advance(9);
    h.hub.current();
    auto list = h.listed();
    EXPECT_EQ(names(list), (std::vector<std::string>{"Den", "Spotify", "Attic", "Bedroom"}));
    const auto& tv = named(list, "Attic");
    EXPECT_EQ(tv.status, "notPaired");
    EXPECT_TRUE(tv.actions.empty());
    EXPECT_EQ(tv.note, std::optional<std::string>(DeviceRemotePolicy::appleTVNote));
    // An Apple TV is listed without actions, so a command for it gets the idle sentence.
    EXPECT_EQ(h.perform(tv.id, "playPause"), DeviceRemotePolicy::idleSentence);
}

TEST(DeviceHub, SonosCommandsSendTheirCallAndAnswerTheirWords) {
    Home home(Rooms{{"Living Room", "127.0.0.2"}});
    Hub h(home, true);
    const std::string id = DeviceRemotePolicy::mintId("sonos", "Living Room");
    // A command before any list waits for the first refresh.
    struct Row {
        const char* what;
        std::string action;
        std::optional<std::int64_t> by;
        // What the caller is told, followed by the one SOAP action it must cause and a piece of
        // text that the request's body has to hold.
        std::string reply;
        std::string call;
        std::string inBody;
    };
    // 95 + 30 is 125, which is limited to 100. The next row starts from 95 again because the fake
    // speaker does not apply what it is sent; a missing step counts as 0, which sends 95 and is
    // worded as "down".
    const Row rows[] = {
        {"by 30 from 95", "volume", 30, "Living Room volume up", "SetVolume", "<DesiredVolume>100</DesiredVolume>"},
        {"no step", "volume", std::nullopt, "Living Room volume down", "SetVolume", "<DesiredVolume>95</DesiredVolume>"},
        {"paused room", "playPause", std::nullopt, "playing Living Room", "Play", "<Speed>1</Speed>"},
        {"next", "next", std::nullopt, "next track on Living Room", "Next", ""},
        {"previous", "previous", std::nullopt, "previous track on Living Room", "Previous", ""},
    };
    for (const Row& r : rows) {
        // The requests so far are counted, so the search below begins with what this command
        // caused. For the first row that includes the reads of the first refresh, which the loop
        // passes over.
        const std::size_t before = home.requests("127.0.0.2").size();
        EXPECT_EQ(h.perform(id, r.action, r.by), r.reply) << r.what;
        auto requests = home.requests("127.0.0.2");
        // The command's call comes first after what was read before; a refresh follows.
        std::size_t at = before;
        while (at < requests.size() && actionOf(requests[at]).starts_with("Get")) ++at;
        ASSERT_LT(at, requests.size()) << r.what;
        EXPECT_EQ(actionOf(requests[at]), r.call) << r.what;
        EXPECT_NE(requests[at].body.find(r.inBody), std::string::npos) << r.what;
        EXPECT_EQ(h.log.back(), "device sonos " + r.action + ": " + r.reply) << r.what;
        // The refresh after the command has to end first, so that its reads do not run into the
        // next row.
        EXPECT_TRUE(test::waitFor([&] { return !h.hub.refreshing(); }));
    }
    // A playing room is paused.
    home.set("127.0.0.2", {"PLAYING", 40, false});
    h.clock->advance(9);
    h.hub.current();
    EXPECT_EQ(named(h.listed(), "Living Room").status, "playing");
    const std::size_t before = home.requests("127.0.0.2").size();
    EXPECT_EQ(h.perform(id, "playPause"), "paused Living Room");
    auto sent = home.actions("127.0.0.2");
    // Counted from `before` on, because the Play of an earlier row is still among the recorded
    // requests.
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(), "Pause"), 1);
    EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end(), "Play"), 0);
}

TEST(DeviceHub, RefusalsAnswerTheirSentenceWithoutLogOrRefresh) {
    Home home(Rooms{{"Living Room", "127.0.0.2"}});
    Hub h(home, true);
    h.hub.current();
    h.listed();
    const std::size_t before = home.requests("127.0.0.2").size();
    // Three kinds of refusal: an id that is not listed, a listed device that takes no action at
    // the moment, and a listed device that takes others but not this one.
    EXPECT_EQ(h.perform("sonos-00000000", "next"), DeviceRemotePolicy::goneSentence);
    EXPECT_EQ(h.perform(DeviceHub::spotifyId(), "playPause"), DeviceRemotePolicy::idleSentence);
    EXPECT_EQ(h.perform(DeviceRemotePolicy::mintId("sonos", "Living Room"), "shuffle"),
              "that device does not take shuffle right now");
    // Posted work runs before the checks, so a refresh or request that was merely queued would be
    // noticed.
    EXPECT_TRUE(test::drainPosted());
    EXPECT_FALSE(h.hub.refreshing());
    EXPECT_TRUE(h.log.empty());
    EXPECT_EQ(home.requests("127.0.0.2").size(), before);
}

TEST(DeviceHub, ASilentRoomDoesNotHoldTheCommandsAnswer) {
    Home home(Rooms{{"Living Room", "127.0.0.2"}});
    Hub h(home, true);
    // The room has to be listed while it still answers, since a command for an id that is not in
    // the list is refused.
    h.hub.current();
    h.listed();
    // From now on every read hangs (8 s each); the command itself is answered.
    home.set("127.0.0.2", {"PAUSED_PLAYBACK", 95, true});
    EXPECT_EQ(h.perform(DeviceRemotePolicy::mintId("sonos", "Living Room"), "next"), "next track on Living Room");
    // Answered after the 2 s wait, with the refresh still reading the room.
    EXPECT_TRUE(h.hub.refreshing());
}

// A python-dbusmock MPRIS player named `busName` on the session bus.
class MockPlayer {
public:
    // Starts the mock as a process of its own and returns once the bus shows its name as taken; a
    // call made earlier could find nobody there.
    explicit MockPlayer(const std::string& busName) : name_(busName) {
        const char* argv[] = {"/usr/bin/python3", "-m", "dbusmock", busName.c_str(), "/org/mpris/MediaPlayer2",
                              "org.mpris.MediaPlayer2.Player", nullptr};
        GError* error = nullptr;
        process_ = g_subprocess_newv(argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE), &error);
        if (!process_) throw std::runtime_error(error->message);
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // The shared bus connection ends the whole process by default when the bus goes away;
        // switched off, so that only a test fails.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
        EXPECT_TRUE(test::pollFor([&] { return owned(); })) << "the mock did not take its name";
    }
    ~MockPlayer() {
        // The process goes first because stop() still needs the connection to see the name
        // released.
        stop();
        g_object_unref(connection_);
    }
    // May be called twice: a test stops the player early, and the destructor then finds process_
    // null and does nothing. It returns only once the name is free, so the next read sees the
    // player as gone.
    void stop() {
        if (!process_) return;
        g_subprocess_force_exit(process_);
        g_subprocess_wait(process_, nullptr, nullptr);
        g_object_unref(process_);
        process_ = nullptr;
        EXPECT_TRUE(test::pollFor([&] { return !owned(); }));
    }
    // Stops or continues the mock's process.
    // A stopped player answers nothing from the moment this returns: the
    // signal takes effect when the process next runs, so its state is read
    // back until the kernel shows it stopped.
    void pause(bool stopped) {
        if (!process_) return;
        g_subprocess_send_signal(process_, stopped ? SIGSTOP : SIGCONT);
        const char* id = g_subprocess_get_identifier(process_);
        // Only stopping needs the wait below. The identifier is null once the process has ended,
        // and then there is no state to read.
        if (!stopped || !id) return;
        EXPECT_TRUE(test::waitFor([&] {
            std::ifstream in(std::string("/proc/") + id + "/stat");
            std::string stat((std::istreambuf_iterator<char>(in)), {});
            // A line reads like "12 (a) T 1", where ')' is at 5 and the state letter at 7. The
            // last ')' is searched for because the program's name between the brackets may contain
            // one itself.
            const auto close = stat.rfind(')');
            return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
        }));
    }
    // Asks the bus daemon and not the player, so a stopped process still counts as the owner of
    // its name. A failed call counts as not owned.
    bool owned() {
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner",
                                                      g_variant_new("(s)", name_.c_str()), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        gboolean has = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
        }
        return has;
    }
    // Calls the mock's control interface, which sets up what the player will answer. The player
    // must be running: a stopped one cannot reply, and the assertion fails after 5 s.
    void mock(const char* method, GVariant* args) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, name_.c_str(), "/org/mpris/MediaPlayer2",
                                                      "org.freedesktop.DBus.Mock", method, args, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        // The message is read only if the assertion fails, and error is set exactly then.
        ASSERT_TRUE(reply) << error->message;
        g_variant_unref(reply);
    }
    // Properties of the Player interface, as a GVariant text of a{sv}.
    void properties(const char* dictionary) {
        // The '@' in the format passes a finished GVariant along as it is, here the dictionary
        // parsed from the text.
        mock("AddProperties", g_variant_new("(s@a{sv})", "org.mpris.MediaPlayer2.Player",
                                            g_variant_parse(G_VARIANT_TYPE_VARDICT, dictionary, nullptr, nullptr, nullptr)));
    }
    // Adds a Player method without arguments or result. `code` is Python that the mock runs on
    // each call; with empty code the call simply succeeds.
    void method(const char* name, const char* code) {
        mock("AddMethod", g_variant_new("(sssss)", "org.mpris.MediaPlayer2.Player", name, "", "", code));
    }
    // Reads the property from the player itself and not through the hub. -1 stands for a failed
    // call or a value that is not a double, and so equals no volume a test expects.
    double volume() {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, name_.c_str(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "Volume"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        double level = -1;
        if (reply) {
            GVariant* value = nullptr;
            g_variant_get(reply, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) level = g_variant_get_double(value);
            g_variant_unref(value);
            g_variant_unref(reply);
        }
        return level;
    }
    // The Player methods called so far, in order.
    std::vector<std::string> calls() {
        GVariant* reply = g_dbus_connection_call_sync(connection_, name_.c_str(), "/org/mpris/MediaPlayer2",
                                                      "org.freedesktop.DBus.Mock", "GetCalls", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        std::vector<std::string> all;
        if (!reply) return all;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a(tsav))", &iter);
        guint64 when;
        const gchar* name;
        GVariantIter* args;
        // The '&' makes `name` point into the reply, so it is copied into the list before the
        // reply is released. `args` is a new iterator for each call and has to be freed each time.
        while (g_variant_iter_next(iter, "(t&sav)", &when, &name, &args)) {
            all.emplace_back(name);
            g_variant_iter_free(args);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return all;
    }

private:
    std::string name_;
    GSubprocess* process_ = nullptr;
    GDBusConnection* connection_ = nullptr;
};

// The values are chosen for the conversions they go through: 0.424 becomes 42 per cent, and the
// two artists are joined with a comma.
const char* playingProperties =
    "{'PlaybackStatus': <'Playing'>, 'Volume': <0.424>, "
    "'Metadata': <{'xesam:title': <'So What'>, 'xesam:artist': <['Miles Davis', 'Bill Evans']>}>}";

TEST(DeviceHubSpotify, TheMprisReadingAndItsCommands) {
    MockPlayer player("org.mpris.MediaPlayer2.spotify_hub_a");
    player.properties(playingProperties);
    // The mock answers only methods it has been given, so each command the hub may send is added
    // first.
    for (const char* m : {"PlayPause", "Next", "Previous"}) player.method(m, "");
    Home home(Rooms{});
    // With no rooms and no network answer, Spotify is the only device the hub has to read.
    Hub h(home, false, "org.mpris.MediaPlayer2.spotify_hub_a");
    h.hub.current();
    auto spotify = named(h.listed(), "Spotify");
    EXPECT_EQ(spotify.status, "playing");
    EXPECT_EQ(spotify.title, std::optional<std::string>("So What"));
    EXPECT_EQ(spotify.artist, std::optional<std::string>("Miles Davis, Bill Evans"));
    EXPECT_EQ(spotify.volume, 42);
    EXPECT_EQ(spotify.actions, (std::vector<std::string>{"previous", "playPause", "next", "volume"}));

    // The reply follows the listed state: the list says playing, so the same PlayPause call is
    // reported as a pause.
    EXPECT_EQ(h.perform(DeviceHub::spotifyId(), "playPause"), "paused Spotify");
    EXPECT_EQ(h.perform(DeviceHub::spotifyId(), "next"), "next track on Spotify");
    EXPECT_EQ(h.perform(DeviceHub::spotifyId(), "volume", 5), "Spotify volume up");
    EXPECT_EQ(h.log.back(), "device spotify volume: Spotify volume up");
    auto calls = player.calls();
    // Only the presence of the calls is checked, not their number or order.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "PlayPause"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Next"), calls.end());
    // The volume step lands on the Volume property: 42 + 5.
    EXPECT_DOUBLE_EQ(player.volume(), 0.47);
}

TEST(DeviceHubSpotify, GoneSinceTheListRefreshesAndSaysSo) {
    MockPlayer player("org.mpris.MediaPlayer2.spotify_hub_b");
    player.properties(playingProperties);
    Home home(Rooms{});
    Hub h(home, false, "org.mpris.MediaPlayer2.spotify_hub_b");
    h.hub.current();
    EXPECT_EQ(named(h.listed(), "Spotify").status, "playing");
    player.stop();
    // The list still says playing, so the command passes the hub's own check and finds out only on
    // the bus that the player is gone.
    EXPECT_EQ(h.perform(DeviceHub::spotifyId(), "next"), "Spotify is not open on this computer");
    EXPECT_TRUE(h.log.empty());
    // The clock was not moved, so the new state can only come from the refresh that the failed
    // command started.
    EXPECT_EQ(named(h.listed(), "Spotify").status, "notRunning");
}

TEST(DeviceHubSpotify, AStalledPlayerIsUnreachableAfterTheLimit) {
    MockPlayer player("org.mpris.MediaPlayer2.spotify_hub_c");
    // The properties go in before the pause, because the mock could not take them afterwards.
    player.properties(playingProperties);
    // The player still owns its name but answers nothing.
    player.pause(true);
    Home home(Rooms{});
    // A limit of 1 instead of the usual 3 lets the stalled read give up sooner.
    Hub h(home, false, "org.mpris.MediaPlayer2.spotify_hub_c", 1);
    h.hub.current();
    auto spotify = named(h.listed(), "Spotify");
    EXPECT_EQ(spotify.status, "unreachable");
    EXPECT_EQ(spotify.note, std::optional<std::string>(DeviceRemotePolicy::silentNote));
    player.pause(false);
}

TEST(DeviceHubSpotify, AccessDeniedNeedsPermissionAndACommandSaysSo) {
    // Python for the mock to run: raising this exception makes the call fail with the D-Bus error
    // of that name.
    const char* denied = "raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.AccessDenied')";
    MockPlayer player("org.mpris.MediaPlayer2.spotify_hub_d");
    player.properties(playingProperties);
    // Only Next is refused for now, so the player still reads as playing and the command alone
    // meets the refusal.
    player.method("Next", denied);
    Home home(Rooms{});
    Hub h(home, false, "org.mpris.MediaPlayer2.spotify_hub_d");
    h.hub.current();
    EXPECT_EQ(named(h.listed(), "Spotify").status, "playing");
    EXPECT_EQ(h.perform(DeviceHub::spotifyId(), "next"), DeviceHub::spotifyDenied);
    // Unlike a player that is gone, a refused command is logged.
    EXPECT_EQ(h.log.back(), std::string("device spotify next: ") + DeviceHub::spotifyDenied);
    // A read refused the same way: the player needs the user's permission.
    player.mock("AddMethod", g_variant_new("(sssss)", "org.freedesktop.DBus.Properties", "GetAll", "s", "a{sv}", denied));
    // Moves past the 8 s so that the next read really asks the player and meets the refused
    // GetAll.
    h.clock->advance(9);
    h.hub.current();
    auto spotify = named(h.listed(), "Spotify");
    EXPECT_EQ(spotify.status, "needsPermission");
    EXPECT_EQ(spotify.note, std::optional<std::string>(DeviceRemotePolicy::permissionNote));
}

// The reading is always four lines: state in lower case, title, artists and volume in per cent.
// What is missing or of the wrong type leaves its line empty, so the others keep their places.
TEST(MprisPlayerReading, FourLines) {
    struct Row {
        const char* what;
        const char* dictionary;
        std::string want;
    };
    // In the third row the dictionary's \n becomes a real line break in the title, which must turn
    // into a space; left in, it would push the artist and the volume down a line. The volume 1.0
    // gives 100.
    const Row rows[] = {
        {"everything", playingProperties, "playing\nSo What\nMiles Davis, Bill Evans\n42"},
        {"no volume", "{'PlaybackStatus': <'Paused'>}", "paused\n\n\n"},
        {"a title with a line break", "{'PlaybackStatus': <'Stopped'>, 'Metadata': <{'xesam:title': <'a\\nb'>}>, 'Volume': <1.0>}",
         "stopped\na b\n\n100"},
        {"wrong types", "{'PlaybackStatus': <3>, 'Volume': <'loud'>}", "\n\n\n"},
    };
    for (const Row& r : rows) {
        GVariant* v = g_variant_parse(G_VARIANT_TYPE_VARDICT, r.dictionary, nullptr, nullptr, nullptr);
        // A dictionary that does not parse gives null, so a mistake in a row's text stops the test
        // here and names the row.
        ASSERT_TRUE(v) << r.what;
        g_variant_ref_sink(v);
        EXPECT_EQ(MprisPlayer::fourLines(v), r.want) << r.what;
        g_variant_unref(v);
    }
}

}  // namespace
}  // namespace orlen::device_hub_test
