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

// The lines of a standard error that also holds the loader's trace which are
// not the loader's own ("<pid>:\t..."): what the program and the tools that
// started it said, so that a failing check shows why.
std::string programLines(const std::string& trace) {
    std::istringstream lines(trace);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(":\t");
        const auto digits = line.find_first_not_of(' ');
        const bool loader = colon != std::string::npos && digits != std::string::npos && digits < colon &&
                            line.find_first_not_of("0123456789", digits) == colon;
        if (!loader) out += line + "\n";
    }
    return out;
}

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
    std::stringstream text;
    text << std::ifstream(loads).rdbuf();
    const std::string said = "its standard error, the loader's lines left out (" +
                             std::to_string(text.str().size()) + " bytes in all):\n" + programLines(text.str());
    EXPECT_EQ(run->status, 0) << said;
    EXPECT_EQ(run->output, "{\"accessibility\":false,\"input-monitoring\":false}\n") << said;
    ASSERT_NE(text.str().find("liborlen-system.so"), std::string::npos) << "the loader's trace is missing; " << said;
    EXPECT_EQ(text.str().find("libgtk-4"), std::string::npos);
    EXPECT_EQ(text.str().find("libwebkitgtk"), std::string::npos);
    EXPECT_EQ(text.str().find("liborlen-app.so"), std::string::npos);
}

}  // namespace
