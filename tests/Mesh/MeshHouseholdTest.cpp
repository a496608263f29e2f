// Two computers of a household, each a real process (coordinator, library and
// progress stores, ffmpeg-made clips) in a network namespace of the test's
// own with its own avahi-daemon (netns/mesh-home-netns): they find each
// other, stream from each other, see one another go, two computers of one
// name end with one renamed and neither listing itself, and one never
// answered puts nothing of the service on the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/TestEnv.hpp"

namespace orlen {
namespace {

std::vector<std::string> section(const std::string& out, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.starts_with("== ")) {
            inside = line == "== " + name;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

TEST(MeshHousehold, TwoComputersInNetworkNamespaces) {
    auto script = test::sourceDir() / "tests" / "Mesh" / "netns" / "mesh-home-netns";
    auto probe = test::binaryDir() / "tests" / "mesh_home";
    auto r = test::run({script.string(), probe.string()}, {}, 240);
    if (r.status == 77) GTEST_SKIP() << "no network namespaces here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    auto two = section(r.out, "two computers");
    SCOPED_TRACE(r.out);
    // Each serves its one clip, lists the other within a sweep, streams a
    // range of the other's film and records a report of it.
    // Served once by the start, and again when its enrichment run ends.
    EXPECT_GE(countPrefix(two, "a: status serving "), 1u);
    EXPECT_GE(countPrefix(two, "b: status serving "), 1u);
    EXPECT_TRUE(has(two, "a: status indexing media"));
    EXPECT_TRUE(has(two, "a: sweep own=Attic reachable=Attic,Basement unreachable="));
    EXPECT_TRUE(has(two, "b: sweep own=Basement reachable=Basement,Attic unreachable="));
    EXPECT_TRUE(has(two, "a: range Basement 206 100"));
    EXPECT_TRUE(has(two, "b: range Attic 206 100"));
    EXPECT_TRUE(has(two, "a: progress Basement 1200/3000"));
    // B switched off: A lists it as absent.
    EXPECT_TRUE(has(two, "a: sweep own=Attic reachable=Attic unreachable=Basement"));

    // Named alike: one is renamed by Avahi; each lists itself once, the other
    // under its name, and never its own service as a family computer.
    // Which of the two is renamed depends on which announced itself first.
    auto alike = section(r.out, "named alike");
    const bool aRenamed = has(alike, "a: sweep own=Den #2 reachable=Den #2,Den unreachable=");
    const std::string aName = aRenamed ? "Den #2" : "Den";
    const std::string bName = aRenamed ? "Den" : "Den #2";
    EXPECT_TRUE(has(alike, "a: sweep own=" + aName + " reachable=" + aName + "," + bName + " unreachable="));
    EXPECT_TRUE(has(alike, "b: sweep own=" + bName + " reachable=" + bName + "," + aName + " unreachable="));
    EXPECT_TRUE(has(alike, "a: range " + bName + " 206 100"));
    EXPECT_TRUE(has(alike, "b: range " + aName + " 206 100"));
    for (const auto& line : alike) {
        EXPECT_EQ(line.find("reachable=Den,Den,"), std::string::npos);
        EXPECT_EQ(line.find("reachable=Den #2,Den #2"), std::string::npos);
    }

    // Never answered: no packet names the library service (seen by tcpdump
    // on the link); once answered, packets do.
    EXPECT_EQ(section(r.out, "unanswered ask"), (std::vector<std::string>{"none", "some"}));
}

// The computer in one namespace opens the "Needs your eye" sheet on its own
// display: its unnamed clip is listed, a search that finds nothing says so, a
// search that finds a film offers it, and the pick leaves the list empty; the
// computer in the other namespace lists the clip under its new title after
// its next sweep.
TEST(MeshHousehold, ANameChosenOnOneComputerReachesTheOther) {
    auto script = test::sourceDir() / "tests" / "Mesh" / "netns" / "mesh-home-netns";
    auto home = test::binaryDir() / "tests" / "mesh_home";
    auto naming = test::binaryDir() / "tests" / "mesh_naming";
    auto r = test::run({script.string(), home.string(), "naming", "-", naming.string()}, {}, 240);
    if (r.status == 77) GTEST_SKIP() << "no network namespaces here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    SCOPED_TRACE(r.out);
    auto lines = section(r.out, "naming");
    EXPECT_TRUE(has(lines, "a: sheet rows Attic Film (2001).mp4"));
    EXPECT_TRUE(has(lines, "a: sheet line Nothing came back for \u201CQzxv\u201D. Try a different wording."));
    EXPECT_TRUE(has(lines, "a: sheet candidates Blade Runner"));
    EXPECT_TRUE(has(lines, "a: sheet picked 0 \"\""));
    // Before the pick B lists the clip under another title; after it, the new one.
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("b: titles Attic: "); });
    ASSERT_NE(first, lines.end());
    EXPECT_NE(*first, "b: titles Attic: Blade Runner");
    EXPECT_TRUE(has(lines, "b: titles Attic: Blade Runner"));
}

// The computer that watches, in one namespace, runs the library pane with the
// library player's layer on a display of its own; the other serves two films
// and a track.
// The sweep finds the served library over Avahi, the pane lists it on the
// Films shelf and under Family, and a click on a film tile plays the other
// computer's stream through libmpv under the video overlay.
TEST(MeshHousehold, AnotherComputersFilmIsFoundListedAndPlayedInThePane) {
    auto script = test::sourceDir() / "tests" / "Mesh" / "netns" / "mesh-home-netns";
    auto home = test::binaryDir() / "tests" / "mesh_home";
    auto pane = test::binaryDir() / "tests" / "mesh_pane";
    auto shots = test::binaryDir() / "test-shots" / "mesh";
    std::filesystem::create_directories(shots);
    auto shot = shots / "pane-two-computers.png";
    std::filesystem::remove(shot);
    auto r = test::run({script.string(), home.string(), "pane", shot.string(), pane.string()}, {}, 240);
    if (r.status == 77) GTEST_SKIP() << "no network namespaces here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    SCOPED_TRACE(r.out);
    auto lines = section(r.out, "pane");
    EXPECT_TRUE(has(lines, "b: exit 0"));
    EXPECT_GE(countPrefix(lines, "a: status serving "), 1u);
    // The served library under Family beside the watching computer's own
    // empty one, its films on the Films shelf.
    EXPECT_TRUE(has(lines, "b: sidebar Everyone,All libraries,Family,Attic 3 items,Basement 0 items"));
    EXPECT_TRUE(has(lines, "b: shelf Films Attic Film (2001),Cellar Door (2003)"));
    // The click streams from the other namespace's address, not loopback, and
    // libmpv gets past half a second of it under the video overlay.
    auto clicked = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("b: clicked "); });
    ASSERT_NE(clicked, lines.end());
    EXPECT_TRUE(clicked->starts_with("b: clicked Attic Film (2001) 192.168.7")) << *clicked;
    EXPECT_TRUE(has(lines, "b: playing Attic Film (2001) from Attic"));
    EXPECT_TRUE(has(lines, "b: overlay shown"));
    EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace orlen
