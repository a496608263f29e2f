// The act hook over a state folder of the test's own, on the private session
// bus, with a fixture application (a GApplication of its own process) owning
// its id's name and a hidraw tree of FIFOs for the remote the fixture plays.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "MemoryFixture.hpp"
#include "PermissionKit/QXActHook.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/SystemBus.hpp"
#include "Platform/UinputAccess.hpp"
#include "support/FileBytes.hpp"
#include "support/HidFixture.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace memoryfixture;
using orlen::json::Value;
using qx::QXActHook;

namespace {

constexpr const char* kRemoteId = "0005:0000004C:00000266";

orlen::bus::GPtr<GDBusConnection> sessionBus() {
    return orlen::bus::GPtr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

bool nameOwned(GDBusConnection* bus, const std::string& name) {
    orlen::bus::VariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

// A fixture application under `id`, running until the test ends.
class Fixture {
public:
    Fixture(GDBusConnection* bus, const std::string& id) {
        const char* argv[] = {PERMISSION_ACT_FIXTURE, id.c_str(), nullptr};
        process_.reset(g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr));
        running = process_ && orlen::test::pollFor([&] { return nameOwned(bus, id); });
    }
    ~Fixture() {
        if (!process_) return;
        g_subprocess_send_signal(process_.get(), SIGTERM);
        g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
    bool running = false;

private:
    orlen::bus::GPtr<GSubprocess> process_;
};

// A fixture id of this test alone, so suites sharing the bus never meet.
std::string uniqueFixture() {
    gchar* guid = g_dbus_generate_guid();
    std::string id = std::string("com.marivone.permission-fixture.g") + guid;
    g_free(guid);
    return id;
}

struct Hook {
    fs::path home = orlen::test::freshFolder("act");
    fs::path state = home / ".orlen-player";
    Memory memory{copyAt(installed, home), home / "store", state / "permissions.json"};
    orlen::bus::GPtr<GDBusConnection> bus = sessionBus();
    std::string fixture = uniqueFixture();
    orlen::test::FakeAccess hid;
    orlen::test::HidTree tree;
    qx::QXForcedWindowSwitch forced;
    QXActHook hook;

    explicit Hook(bool testMachine = true, double listenSeconds = 30)
        : forced({testMachine, memory.state, memory.identity, memory.clock, 4242}),
          hook({.testMachine = testMachine,
                .wizard = memory.wizard,
                .state = memory.state,
                .forced = forced,
                .identity = memory.identity,
                .clock = memory.clock,
                .sessionBus = bus.get(),
                .fixtures = {fixture},
                .hid = hid,
                .hidPaths = tree.paths,
                .uinput = home / "no-uinput",
                .inputClass = "/sys/class/input",
                .listenSeconds = listenSeconds,
                .pid = 4242}) {
        fs::create_directories(state);
    }

    fs::path request() const { return state / QXActHook::requestName; }
    fs::path receipt() const { return state / QXActHook::receiptName; }
    Value ask(Value fields) const {
        Value r = {{"nonce", "n-1"}, {"fixture", fixture}, {"expires", memory.clock.wall() + 60}};
        for (auto& [k, v] : fields.items()) r[k] = v;
        return r;
    }
    void drop(const std::string& bytes) const { ASSERT_FALSE(orlen::AtomicFile::write(request(), bytes, 0644)); }
    void drop(const Value& v) const { drop(orlen::json::canonical(v)); }
    // One tick, run to its end.
    bool tick() {
        hook.poll();
        return orlen::test::waitFor([&] { return !hook.busy(); });
    }
    std::optional<Value> read() const {
        if (!fs::exists(receipt())) return std::nullopt;
        return orlen::json::parse(orlen::test::slurp(receipt()));
    }
};

}  // namespace

TEST(ActHook, RequestsRefusedByTheGateAreConsumedWithoutReceipt) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    const double now = h.memory.clock.wall();
    const Value refused[] = {
        h.ask({{"expires", now}}),
        h.ask({{"expires", now - 5}}),
        h.ask({{"expires", now + 600.5}}),
        h.ask({{"expires", 1e308}}),
        h.ask({{"expires", "soon"}}),
        [&] {
            Value v = h.ask({});
            v.erase("nonce");
            return v;
        }(),
        h.ask({{"nonce", ""}}),
        h.ask({{"nonce", 7}}),
        h.ask({{"fixture", "org.example.Elsewhere"}}),
    };
    for (const Value& r : refused) {
        h.drop(r);
        ASSERT_TRUE(h.tick());
        EXPECT_FALSE(fs::exists(h.request())) << r.dump();
        EXPECT_FALSE(fs::exists(h.receipt())) << r.dump();
    }
}

TEST(ActHook, FixtureNotRunningMeansNoReceipt) {
    Hook h;
    h.drop(h.ask({{"ids", {"screen"}}}));
    ASSERT_TRUE(h.tick());
    EXPECT_FALSE(fs::exists(h.request()));
    EXPECT_FALSE(fs::exists(h.receipt()));
}

TEST(ActHook, ReceiptNamesEveryActionAndIsPrivate) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    h.drop(h.ask({{"expires", h.memory.clock.wall() + 599},
                  {"marker", "M-7"},
                  {"ids", {"screen", "screenRecording", "nope", "findersync", "screen"}}}));
    ASSERT_TRUE(h.tick());
    EXPECT_FALSE(fs::exists(h.request()));
    const std::string bytes = orlen::test::slurp(h.receipt());
    const auto receipt = orlen::json::parse(bytes);
    ASSERT_TRUE(receipt) << bytes;
    EXPECT_EQ(bytes, orlen::json::canonical(*receipt)) << "compact with sorted keys";
    const Value screen = {{"result", "not-measured"}, {"why", "no screen-recording grant on Linux"}};
    EXPECT_EQ(*receipt, (Value{{"at", qx::QXPermissionState::internetTime(h.memory.clock.wall())},
                               {"marker", "M-7"},
                               {"nonce", "n-1"},
                               {"pid", 4242},
                               {"results",
                                {{"screen", screen},
                                 {"screenRecording", screen},
                                 {"nope", {{"result", "not-measured"}, {"why", "no action defined for nope"}}},
                                 {"findersync",
                                  {{"result", "not-measured"}, {"why", "no Finder extension on Linux"}}}}}}));
    struct stat st {};
    ASSERT_EQ(::stat(h.receipt().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ActHook, UnreadableRequestsStayWhereTheyAre) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    const fs::path target = h.home / "elsewhere.json";
    orlen::test::writeFile(target, orlen::json::canonical(h.ask({{"ids", {"screen"}}})));
    for (int kind = 0; kind < 4; ++kind) {
        std::error_code ec;
        fs::remove(h.request(), ec);
        if (kind == 0) h.drop(std::string(R"(["nonce","n-1"])"));
        if (kind == 1) h.drop(std::string("{not json"));
        if (kind == 2) fs::create_symlink(target, h.request());
        if (kind == 3) {
            h.drop(h.ask({}));
            ASSERT_EQ(::chown(h.request().c_str(), 65534, 65534), 0);
        }
        ASSERT_TRUE(h.tick());
        EXPECT_TRUE(fs::is_symlink(h.request()) || fs::exists(h.request())) << kind;
        EXPECT_FALSE(fs::exists(h.receipt())) << kind;
    }
    EXPECT_TRUE(fs::exists(target));
}

TEST(ActHook, StrictFieldTypes) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    // A list of ids holding a number is no list of ids: no action, an empty result set.
    h.drop(h.ask({{"ids", {"x", 3}}, {"marker", 5}}));
    ASSERT_TRUE(h.tick());
    auto receipt = h.read();
    ASSERT_TRUE(receipt);
    EXPECT_EQ((*receipt)["results"], Value::object());
    EXPECT_EQ((*receipt)["marker"], "");
    // Key codes that are not integers are none.
    h.drop(h.ask({{"ids", {"input-monitoring"}}, {"expect_keycodes", {1.5}}}));
    ASSERT_TRUE(h.tick());
    receipt = h.read();
    ASSERT_TRUE(receipt);
    EXPECT_EQ((*receipt)["results"]["input-monitoring"],
              (Value{{"result", "not-measured"}, {"why", "no expected key sequence in the request"}}));
}

TEST(ActHook, RefusalsComeFromTheSystemOrTheGate) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    // No uinput device, as on this machine.
    h.drop(h.ask({{"ids", {"accessibility"}}}));
    ASSERT_TRUE(h.tick());
    EXPECT_EQ((*h.read())["results"]["accessibility"],
              (Value{{"result", "refused"}, {"why", "open " + (h.home / "no-uinput").string() + " false"}, {"by", "os"}}));
    h.hid.grant = false;
    h.drop(h.ask({{"ids", {"input"}}, {"expect_keycodes", {0, 1}}}));
    ASSERT_TRUE(h.tick());
    EXPECT_EQ((*h.read())["results"]["input"],
              (Value{{"result", "refused"}, {"why", "read the remotes' hidraw nodes false"}, {"by", "os"}}));
    // Granted, but a forced window holds the id off on this test machine.
    h.hid.grant = true;
    ASSERT_FALSE(orlen::AtomicFile::write(h.state / qx::QXForcedWindowSwitch::markerName,
                                          R"({"window":"d","ids":["inputMonitoring"]})", 0644));
    h.drop(h.ask({{"ids", {"inputMonitoring"}}, {"expect_keycodes", {0, 1}}}));
    ASSERT_TRUE(h.tick());
    EXPECT_EQ((*h.read())["results"]["inputMonitoring"],
              (Value{{"result", "refused"}, {"why", "the gate reads inputMonitoring off"}, {"by", "gate"}}));
}

TEST(ActHook, ExpectedCodesMustArriveAsOneUnbrokenRun) {
    struct Case {
        std::vector<std::uint8_t> reports;
        const char* result;
    };
    for (const Case& k : {Case{{5, 0, 1, 7}, "acted"}, Case{{0, 5, 1}, "error"}, Case{{}, "error"}}) {
        Hook h;
        Fixture running(h.bus.get(), h.fixture);
        ASSERT_TRUE(running.running);
        // The fixture's remote, beside a remote of another name and a node of its name that is no remote.
        h.tree.add("hidraw0", kRemoteId, "", orlen::test::remoteDescriptor(), 0, true, "Remote");
        h.tree.add("hidraw1", "0003:0000046D:0000C52B", "", orlen::test::remoteDescriptor(), 1, true, h.fixture);
        h.tree.add("hidraw2", kRemoteId, "", orlen::test::remoteDescriptor(), 2, true, h.fixture);
        h.drop(h.ask({{"ids", {"input-monitoring"}}, {"expect_keycodes", {0, 1}}}));
        h.hook.poll();
        // The read starts once the bus has named the fixture.
        ASSERT_TRUE(orlen::test::pollFor([&] { return !fs::exists(h.request()); }));
        // A first report the run ignores: once it is taken, the node is being read.
        h.tree.write("hidraw2", {9, 0x00});
        for (std::uint8_t code : k.reports) h.tree.write("hidraw2", {code, 0x00});
        h.tree.hangUp("hidraw2");
        ASSERT_TRUE(orlen::test::waitFor([&] { return !h.hook.busy(); }));
        EXPECT_EQ((*h.read())["results"]["input-monitoring"]["result"], k.result) << int(k.reports.size());
    }
}

TEST(ActHook, TheReadNeverHoldsTheMainLoop) {
    Hook h(true, 1.5);
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    h.tree.add("hidraw0", kRemoteId, "", orlen::test::remoteDescriptor(), 0, true, h.fixture);
    h.drop(h.ask({{"ids", {"input"}}, {"expect_keycodes", {3}}}));
    using Steady = std::chrono::steady_clock;
    auto last = Steady::now();
    Steady::duration longest{};
    int beats = 0, nested = 0;
    orlen::ScopedTimer heartbeat = orlen::MainQueue::every(0.001, [&] {
        const auto now = Steady::now();
        longest = std::max(longest, now - last);
        last = now;
        ++beats;
        if (g_main_depth() > 1) ++nested;
        return true;
    });
    h.hook.poll();
    ASSERT_TRUE(orlen::test::waitFor([&] { return !h.hook.busy(); }));
    heartbeat.cancel();
    EXPECT_EQ((*h.read())["results"]["input"]["result"], "error");
    EXPECT_GT(beats, 50);
    EXPECT_EQ(nested, 0) << "the read ran a loop of its own inside a main-loop job";
    // Generous for a loaded machine: a read that waited in place would hold it 1.5 s.
    EXPECT_LT(std::chrono::duration<double>(longest).count(), 1.0);
}

TEST(ActHook, NoNodeOfTheFixtureIsAnError) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    h.drop(h.ask({{"ids", {"input"}}, {"expect_keycodes", {3}}}));
    ASSERT_TRUE(h.tick());
    EXPECT_EQ((*h.read())["results"]["input"],
              (Value{{"result", "error"}, {"why", "no remote's hidraw node is named " + h.fixture}}));
}

TEST(ActHook, OnlyATestMachineOutsideTheToolsEverLooks) {
    Hook physical(false);
    physical.drop(physical.ask({}));
    physical.hook.poll();
    EXPECT_FALSE(physical.hook.busy());
    EXPECT_TRUE(fs::exists(physical.request()));
    EXPECT_FALSE(physical.hook.startIfTestMachine());

    Hook tool;
    tool.memory.wizard.cli = true;
    EXPECT_FALSE(tool.hook.startIfTestMachine());
    Hook app;
    EXPECT_TRUE(app.hook.startIfTestMachine());
    EXPECT_TRUE(app.hook.startIfTestMachine());
}

TEST(ActHook, RequestsAreHeardThroughTheFolderWithoutWaitingForATick) {
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    // One left before the start is acted on at the start.
    h.drop(h.ask({{"nonce", "before"}, {"ids", {"screen"}}}));
    ASSERT_TRUE(h.hook.startIfTestMachine());
    EXPECT_TRUE(h.hook.monitored());
    auto receiptOf = [&](const char* nonce) {
        return orlen::test::waitFor([&] {
            const auto r = h.read();
            return !h.hook.busy() && r && (*r)["nonce"] == nonce;
        });
    };
    ASSERT_TRUE(receiptOf("before"));
    EXPECT_EQ((*h.read())["results"]["screen"]["result"], "not-measured");
    EXPECT_FALSE(fs::exists(h.request()));
    // One dropped later is heard as it takes its name.
    h.drop(h.ask({{"nonce", "after"}, {"ids", {"findersync"}}}));
    ASSERT_TRUE(receiptOf("after"));
    EXPECT_EQ((*h.read())["results"]["findersync"]["result"], "not-measured");

    // With no folder to watch the ticks come every 2 s.
    Hook bare;
    fs::remove_all(bare.state);
    EXPECT_TRUE(bare.hook.startIfTestMachine());
    EXPECT_TRUE(bare.hook.running());
    EXPECT_FALSE(bare.hook.monitored());
}

TEST(ActHook, FixtureSettingAndPointerName) {
    orlen::Defaults store("qx", orlen::test::freshFolder("act-store"), orlen::Defaults::Mode::Memory);
    EXPECT_EQ(QXActHook::fixtures(store), std::set<std::string>{"com.marivone.permission-fixture"});
    store.set("QXActHook.fixtureBundleIDs", Value{"org.example.A", 3, "", "org.example.B"});
    EXPECT_EQ(QXActHook::fixtures(store), (std::set<std::string>{"org.example.A", "org.example.B"}));
    EXPECT_EQ(QXActHook::pointerName("abc/def ghi-1234567890XYZ"), "orlen-act-abcdefghi-123456");
    EXPECT_EQ(QXActHook::pointerName("\xc3\xa9t\xc3\xa9"), "orlen-act-t");
}

TEST(ActHook, UinputPointerRoundTrip) {
    if (!orlen::UinputAccess::probe().writable) GTEST_SKIP() << "NOT MEASURED: no writable /dev/uinput on this machine";
    Hook h;
    Fixture running(h.bus.get(), h.fixture);
    ASSERT_TRUE(running.running);
    // The real device this time.
    qx::QXForcedWindowSwitch forced({true, h.memory.state, h.memory.identity, h.memory.clock, 4242});
    QXActHook hook({.testMachine = true,
                    .wizard = h.memory.wizard,
                    .state = h.memory.state,
                    .forced = forced,
                    .identity = h.memory.identity,
                    .clock = h.memory.clock,
                    .sessionBus = h.bus.get(),
                    .fixtures = {h.fixture},
                    .hid = h.hid,
                    .pid = 4242});
    h.drop(h.ask({{"nonce", "round/trip 1"}, {"ids", {"accessibility"}}}));
    hook.poll();
    ASSERT_TRUE(orlen::test::waitFor([&] { return !hook.busy(); }));
    EXPECT_EQ((*h.read())["results"]["accessibility"],
              (Value{{"result", "acted"}, {"why", "created and removed a uinput pointer"}, {"read", "orlen-act-roundtrip1"}}));
    const auto names = orlen::UinputAccess::deviceNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "orlen-act-roundtrip1"), 0);
}
