// The fresh copy's side in the built program: "orlen-player
// --permission-check" as an account with no device rules, in a Wayland-typed
// session whose bus does not exist, prints both readings off as one JSON line
// and exits 0, having loaded neither the toolkit nor the web engine.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Platform/ProcessStart.hpp"
#include "support/TestEnv.hpp"

namespace {

TEST(PermissionCheckProgram, AnAccountWithoutRulesReadsBothOff) {
    if (::geteuid() != 0) GTEST_SKIP() << "NOT MEASURED: running as another account needs root";
    const auto folder = orlen::test::freshFolder("permission-check-program");
    const auto loads = folder / "loads.txt";
    ::chown(folder.c_str(), 65534, 65534);
    const std::string command =
        "env -i HOME=/nonexistent XDG_CONFIG_HOME=/nonexistent/config XDG_SESSION_TYPE=wayland "
        "WAYLAND_DISPLAY=wayland-9 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus LD_DEBUG=files "
        "setpriv --reuid=65534 --regid=65534 --clear-groups '" ORLEN_PLAYER "' --permission-check 2>'" +
        loads.string() + "'";
    auto run = orlen::ProcessStart::collect({"/bin/sh", "-c", command});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->output, "{\"accessibility\":false,\"input-monitoring\":false}\n");
    std::stringstream text;
    text << std::ifstream(loads).rdbuf();
    ASSERT_NE(text.str().find("liborlen-system.so"), std::string::npos) << "the loader's trace is missing";
    EXPECT_EQ(text.str().find("libgtk-4"), std::string::npos);
    EXPECT_EQ(text.str().find("libwebkitgtk"), std::string::npos);
    EXPECT_EQ(text.str().find("liborlen-app.so"), std::string::npos);
}

}  // namespace
