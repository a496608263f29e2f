// Advertisement and discovery over Avahi. The household scenarios run in two
// network namespaces of the test's own (netns/mesh-netns), never on this
// machine's interfaces or its system bus; without them the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <sstream>

#include "MediaServe/MeshNode.hpp"
#include "Platform/ComputerName.hpp"
#include "Platform/Log.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// Collects the lines between the header "== name" and the next header, with each run of white
// space reduced to one space. A name that does not occur gives an empty list, so a scenario that
// never ran fails its comparison.
std::vector<std::string> section(const std::string& out, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("== ")) {
            // The whole header line has to match, so "found" does not pick up a longer header that
            // starts the same way.
            inside = line == "== " + name;
            continue;
        }
        if (inside) {
            // Ports change from run to run.
            std::istringstream words(line);
            std::string w, kept;
            int index = 0;
            bool found = line.find("found ") != std::string::npos;
            while (words >> w) {
                bool isPort = found && w.find_first_not_of("0123456789") == std::string::npos && index >= 3;
                kept += (kept.empty() ? "" : " ") + (isPort ? std::string("PORT") : w);
                ++index;
            }
            // Lines that start with "port " are left out altogether, since their content differs
            // between runs.
            if (!line.starts_with("port ")) lines.push_back(kept);
        }
    }
    return lines;
}

TEST(MeshAvahi, HouseholdScenariosInNetworkNamespaces) {
    auto script = test::sourceDir() / "tests" / "MediaServe" / "netns" / "mesh-netns";
    auto probe = test::binaryDir() / "tests" / "mesh_probe";
    auto r = test::run({script.string(), probe.string()}, {}, 240);
    // Looked at before the check for 0, so that a machine which cannot run the scenarios skips the
    // test and does not fail it.
    if (r.status == 77) GTEST_SKIP() << "no network namespaces here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    using V = std::vector<std::string>;
    EXPECT_EQ(section(r.out, "found"),
              (V{"registered Alpha", "found Alpha 192.168.78.1 PORT own=0 txt=control=4711,tls=1", "done"}));
    EXPECT_EQ(section(r.out, "peer filter"), (V{"private 200", "routed 000"}));
    EXPECT_EQ(section(r.out, "short time-out"), (V{"0", "1"}));
    EXPECT_EQ(section(r.out, "stop withdraws"), (V{"stopped", "done"}));
    EXPECT_EQ(section(r.out, "loopback only and empty TXT"), (V{"found Bare 192.168.78.1 PORT own=0 txt=", "done"}));
    // Two nodes ask for the name "Same", and the second is registered as "Same #2". Each list is
    // sorted with capitals before small letters, which puts "Zed" ahead of "apple".
    EXPECT_EQ(section(r.out, "order and collision"),
              (V{"a: registered Same", "b: registered Same #2", "b: found Same 192.168.78.1 PORT own=0 txt=",
                 "b: found Same #2 192.168.78.2 PORT own=1 txt=", "b: found Zed 192.168.78.2 PORT own=0 txt=",
                 "b: found apple 192.168.78.1 PORT own=0 txt=", "b: done", "a: found Same 192.168.78.1 PORT own=0 txt=",
                 "a: found Same #2 192.168.78.2 PORT own=0 txt=", "a: found Zed 192.168.78.2 PORT own=0 txt=",
                 "a: found apple 192.168.78.1 PORT own=0 txt=", "a: done"}));
    EXPECT_EQ(section(r.out, "home network name"), (V{"host a-TAG.local", "host b-TAG.local"}));
}

TEST(MeshAvahi, WithoutTheDaemonServingGoesOnUnadvertisedAndNothingIsFound) {
    // A bus address that leads nowhere: no client can reach the machine's bus.
    const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied because setenv may invalidate the pointer that getenv returned. Afterwards `saved`
    // only tells whether the variable existed.
    std::string kept = saved ? saved : "";
    auto folder = test::freshFolder("no-avahi");
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    std::vector<std::string> lines;
    Log::setSink([](std::string_view line, void* c) { static_cast<std::vector<std::string>*>(c)->emplace_back(line); },
                 &lines);
    {
        // The inner block destroys the nodes and the store while the sink is still set, so lines
        // logged as they shut down are counted too.
        auto store = LibraryStore::open(folder / "library.sqlite");
        ASSERT_TRUE(store);
        MeshNode node(**store, "Lonely", folder, std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
        // Start succeeds although advertising cannot: the library is still served by address. Port
        // 0 asks for a free port, and the next line checks that the real one is reported.
        ASSERT_TRUE(node.start(0, true, true));
        EXPECT_NE(node.port(), 0);
        EXPECT_FALSE(node.advertised());
        // With nothing registered, the name the node was given is returned.
        EXPECT_EQ(node.registeredName(), "Lonely");
        // The household reaches it by the host name as a ".local" name.
        EXPECT_EQ(node.homeNetworkName(), MeshNode::localName(hostName()));
        std::promise<std::vector<MeshNode::Found>> found;
        // The callback has to run even when discovery cannot start, because the get() below waits
        // for it without a limit.
        MeshNode::discoverResolved(0.1, [&](std::vector<MeshNode::Found> f) { found.set_value(std::move(f)); });
        EXPECT_TRUE(found.get_future().get().empty());
        // A second node meets the same missing daemon, which gives the note about it a chance to
        // appear twice. The count below allows one.
        MeshNode second(**store, "Also", folder, std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
        ASSERT_TRUE(second.start(0, false, true));
    }
    Log::setSink(nullptr, nullptr);
    // A variable that was not set before is removed, not left empty, so that later tests find the
    // environment as it was.
    if (saved) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    std::size_t notes = 0;
    for (const auto& l : lines) notes += l.starts_with("ORLEN_MESH: avahi-daemon cannot be reached");
    EXPECT_LE(notes, 1u);  // once per process (an earlier test may have written it)
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orlen
