// The command launcher's side of the real program: the rows it prints, its
// self-test over the shipped pack, both with no display, no bus and none of
// the window libraries.
#include <gtest/gtest.h>

#include <sstream>

#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

const std::map<std::string, std::optional<std::string>> bare = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};

test::ProcessResult playerWithoutDesktop(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> extra = {}) {
    static int n = 0;
    auto env = test::instanceEnv(test::freshFolder("pellimar" + std::to_string(++n)));
    for (auto& [k, v] : bare) env[k] = v;
    for (auto& [k, v] : extra) env[k] = v;
    args.insert(args.begin(), test::playerBinary().string());
    return test::run(args, env, 60);
}

}  // namespace

TEST(PellimarBridge, RowsForAQueryAreExactBytes) {
    auto r = playerWithoutDesktop({"--pellimar-rows", "dis", "--selftest-rail-focus"}, {{"LD_DEBUG", "files"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[{\"arg\":\"orlen://channel/disneyplus\",\"icon\":\"play.tv\",\"subtitle\":\"TV\",\"title\":\"Disney+\"}]\n");
    // The rows come from the preferences and the catalogue alone (ranked with
    // ICU's case rules): neither the window libraries nor the system library
    // with its network, keyring, database, X11 and device libraries are
    // mapped for them.
    for (const char* heavy : {"libgtk", "libwebkit", "liborlen-app.so", "liborlen-system.so", "libcurl", "libsecret",
                              "libsqlite3", "libX11", "libudev"})
        EXPECT_EQ(r.err.find(heavy), std::string::npos) << heavy << " mapped for the rows";

    auto places = playerWithoutDesktop({"--pellimar-rows", "  Home "});
    EXPECT_TRUE(places.out.ends_with(R"({"arg":"orlen://home","icon":"house","subtitle":"Orlen","title":"Orlen Home"}])" "\n"))
        << places.out;
    // The flag standing last asks with the empty query: every channel, no place.
    auto all = playerWithoutDesktop({"--pellimar-rows"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out.find("orlen://home"), std::string::npos);
    EXPECT_NE(all.out.find("orlen://channel/crunchyroll"), std::string::npos);
}

TEST(PellimarBridge, SelftestPassesOnTheShippedPack) {
    auto r = playerWithoutDesktop({"--selftest-pellimar"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pellimar: PASS ("), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("cannot open display"), std::string::npos) << r.err;
}
