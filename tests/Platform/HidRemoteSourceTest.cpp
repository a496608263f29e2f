/*
 * Runs the remote source over a made-up tree of hidraw nodes and compares, line by line, what its
 * listener hears. A node passes through the watch, the check of its id and the parsing of its
 * descriptor; after that its reports are decoded into changes that RemoteRecorder keeps as text.
 * Events after start arrive later, so the tests wait for a count before comparing the whole list.
 * The remaining cases cover the parsing of ids, the check whether remotes can be read, and the
 * real udev monitor.
 */
#include "Platform/HidRemoteSource.hpp"

#include <gtest/gtest.h>

#include "Platform/HidAccess.hpp"
#include "Platform/MainQueue.hpp"
#include "support/HidFixture.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;
using orlen::test::HidTree;

namespace {

// Declared before the source in each test, so it is destroyed after it and is there for any call
// the source makes.
struct RemoteRecorder : HidRemoteSource::Listener {
    std::vector<std::string> events;
    void attached(const HidNode& n) override {
        events.push_back("attached " + n.name + " " + n.transport() + " " + n.uniq + " " + std::to_string(n.interfaceId));
    }
    void detached(const HidNode& n) override { events.push_back("detached " + n.name); }
    void input(const HidNode& n, const HidReportDecoder::Change& c, double) override {
        char buf[96];
        // Page and usage are printed in hex and the value in decimal: page 0x0C, usage 0x43,
        // pressed, gives "c/43=1".
        std::snprintf(buf, sizeof buf, "input %s %x/%x=%lld", n.name.c_str(), c.page, c.usage, (long long)c.value);
        events.push_back(buf);
    }
    void problem(const std::string& line) override { events.push_back("problem " + line); }
    // Returns once at least n events are in. Comparing the full list afterwards also shows any
    // extra ones that have arrived by then.
    bool wait(std::size_t n) {
        return test::waitFor([&] { return events.size() >= n; });
    }
};

}  // namespace

// Parsing and recognising are separate verdicts: a well-formed id may still be no remote. The bus
// counts as well, since 0000004C:00000266 is accepted on bus 0005 and not on 0018.
TEST(HidRemoteIds, OnlyTheRemotesFormsMatch) {
    struct Case {
        const char* id;
        bool parses;
        bool remote;
    };
    const Case cases[] = {
        {"0005:0000004C:00000266", true, true},  {"0003:000005AC:00000315", true, true},
        {"0005:0000004C:0000026D", true, true},  {"0005:000005AC:00000314", true, true},
        {"0018:0000004C:00000266", true, false}, // I2C
        {"0003:0000046D:0000C31C", true, false}, // a keyboard
        {"0005:0000004C:00000267", true, false}, {"0003:00001050:00000407", true, false}, // a security key
        {"0005:0000004C", false, false},         {"zz:0000004C:00000266", false, false},
        {"0005:0000004C:00000266:1", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        const auto id = HidRemoteIds::parse(c.id);
        EXPECT_EQ(id.has_value(), c.parses) << c.id;
        // The && keeps an id that did not parse from being dereferenced.
        EXPECT_EQ(id && HidRemoteIds::isRemote(*id), c.remote) << c.id;
    }
}

TEST(HidRemoteSource, OpensOnlyRemotesAndDecodesTheirReports) {
    HidTree tree;
    // The expected events hold no line for this node: a device that is no remote is passed over in
    // silence, while an id that cannot be read is reported.
    tree.add("hidraw0", "0003:0000046D:0000C31C", "", orlen::test::remoteDescriptor(), 0, false);  // keyboard, no node
    tree.add("hidraw1", "0005:0000004C:00000266", "AA:BB:CC:DD:EE:01", orlen::test::remoteDescriptor(), 1);
    tree.add("hidraw2", "garbage");
    // Nine push items, one more than the decoder's limit of 8, followed by an otherwise valid
    // input. The id is accepted, so the refusal comes from the descriptor.
    std::vector<std::uint8_t> hostile(9, 0xA4);
    hostile.insert(hostile.end(), {0x75, 0x08, 0x95, 0x01, 0x81, 0x02});
    tree.add("hidraw3", "0005:0000004C:00000315", "", hostile, 3);
    RemoteRecorder rec;
    HidRemoteSource source(tree.paths, HidDeviceWatch::folder(tree.paths), Clock::system(), rec);
    ASSERT_EQ(source.start(), 0);
    // Compared without waiting, so start has to report the nodes already present before it
    // returns. The last number holds 241 above the low byte and the node's own number in it: 61697
    // for hidraw1.
    EXPECT_EQ(rec.events, (std::vector<std::string>{
                              "attached hidraw1 Bluetooth AA:BB:CC:DD:EE:01 " + std::to_string((241ull << 8) | 1),
                              "problem ignoring hidraw2: unreadable HID_ID \"garbage\"",
                              "problem ignoring hidraw3: report descriptor refused (push nested deeper than 8)",
                          }));
    // Emptied so that the wait below counts only what the reports bring.
    rec.events.clear();
    tree.write("hidraw1", {1, 0x43, 0, 0, 0});
    // One read gives three events: the first five bytes release 43, the next two press 86, and the
    // 9 is an unknown id. What was decoded before the bad id is kept.
    tree.write("hidraw1", {1, 0, 0, 0, 0, 2, 0x02, 9});  // a release and a second report, then a bad id
    tree.write("hidraw1", {9, 1});  // unknown id: one line for the node, however many come
    // Brings neither an input for 44 nor a second problem line.
    tree.write("hidraw1", {1, 0x44, 0});  // short
    // Written last, so once its two events are in, the silent reads before it have been handled.
    // The six awaited are one, three and these two: 80 pressed, 86 released.
    tree.write("hidraw1", {2, 0x01});
    ASSERT_TRUE(rec.wait(6)) << ::testing::PrintToString(rec.events);
    EXPECT_EQ(rec.events, (std::vector<std::string>{
                              "input hidraw1 c/43=1",
                              "input hidraw1 c/43=0",
                              "input hidraw1 1/86=1",
                              "problem hidraw1: unknown report id 9",
                              "input hidraw1 1/80=1",
                              "input hidraw1 1/86=0",
                          }));
    EXPECT_EQ(source.openCount(), 1u);
}

TEST(HidRemoteSource, NodesComeAndGo) {
    HidTree tree;
    RemoteRecorder rec;
    HidRemoteSource source(tree.paths, HidDeviceWatch::folder(tree.paths), Clock::system(), rec);
    ASSERT_EQ(source.start(), 0);
    tree.add("hidraw4", "0005:0000004C:0000026D", "", orlen::test::remoteDescriptor(), 4);
    tree.add("hidraw5", "0003:000005AC:00000315", "", orlen::test::remoteDescriptor(), 5);
    // Both nodes have to be attached before they are taken away, or a removal could overtake its
    // own arrival.
    ASSERT_TRUE(rec.wait(2));
    tree.remove("hidraw4");  // the watch says it left
    tree.hangUp("hidraw5");  // end of file
    ASSERT_TRUE(rec.wait(4));
    // The two spaces after the transport stand around an empty uniq.
    EXPECT_EQ(rec.events, (std::vector<std::string>{
                              "attached hidraw4 Bluetooth  " + std::to_string((241ull << 8) | 4),
                              "attached hidraw5 USB  " + std::to_string((241ull << 8) | 5),
                              "detached hidraw4",
                              "detached hidraw5",
                          }));
    EXPECT_EQ(source.openCount(), 0u);
}

TEST(HidAccess, ReadsTheRemotesNodesOrTheInstalledRule) {
    HidTree tree;
    const auto etc = orlen::test::freshFolder("etc");
    // One object is asked throughout, so its answers have to follow the files as they change and
    // not be kept from construction.
    SystemHidAccess access(tree.paths, etc);
    EXPECT_FALSE(access.granted()) << "no remote and no rule";
    EXPECT_FALSE(access.hwdbInstalled());
    std::filesystem::create_directories(access.rulesFile().parent_path());
    std::ofstream(access.rulesFile()) << "# rule\n";
    EXPECT_TRUE(access.granted()) << "no remote, rule installed";
    tree.add("hidraw0", "0003:0000046D:0000C31C", "", orlen::test::remoteDescriptor(), 0, false);  // not a remote
    tree.add("hidraw1", "0005:0000004C:00000266", "", orlen::test::remoteDescriptor(), 1);
    EXPECT_TRUE(access.granted()) << "the remote's node opens; the keyboard is not tried";
    // One remote that cannot be opened is enough for a no, even with hidraw1 readable and the rule
    // installed. The rule file decides only while no remote is present.
    tree.add("hidraw2", "0005:0000004C:00000314", "", orlen::test::remoteDescriptor(), 2, false);
    EXPECT_FALSE(access.granted()) << "a remote whose node does not open";
    std::filesystem::create_directories(access.hwdbFile().parent_path());
    std::ofstream(access.hwdbFile()) << "#\n";
    EXPECT_TRUE(access.hwdbInstalled());
    std::filesystem::remove_all(etc);
}

TEST(HidDeviceWatch, TheRealUdevMonitorStartsWithoutDevices) {
    auto watch = HidDeviceWatch::udev();
    int notices = 0;
    EXPECT_EQ(watch->start([&](bool, const std::string&) { ++notices; }), 0);
    // The machine may have hidraw devices of its own, so only the form of the names is checked,
    // not how many there are.
    for (const auto& name : watch->enumerate()) EXPECT_EQ(name.rfind("hidraw", 0), 0u) << name;
    // Lets anything start has posted run first; without it a wrong notice could still be queued
    // when the count is read. Devices already present are to come from enumerate and not as
    // notices.
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(notices, 0);
}
