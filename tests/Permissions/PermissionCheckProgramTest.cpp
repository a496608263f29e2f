// The fresh copy's side in the built program: "orlen-player
// --permission-check" as an account without groups, in a Wayland-typed
// session whose bus does not exist, prints its two readings as one JSON line
// and exits 0, having loaded neither the toolkit nor the web engine.
//
// The readings come from what the program finds in three trees: /dev (the
// virtual input device, opened for writing, and the remotes' raw nodes, whose
// modes are asked), /sys/class (which raw nodes are remotes) and /etc/udev
// (the remote rule). Each case runs the program in a mount namespace of its
// own over which those three are folders the case laid out, so a case reads
// the same whatever devices and rules the machine has (a machine whose
// /dev/uinput everyone may write, or whose image installed the rule, reads
// true in its own trees).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "Platform/HidAccess.hpp"
#include "Platform/ProcessStart.hpp"
#include "support/TestEnv.hpp"

namespace {

namespace fs = std::filesystem;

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

// A raw HID node: its description in the class tree and its node in dev/.
struct RawNode {
    const char* name;
    const char* hidId;
    mode_t mode;
};

// The virtual input device as the case's dev/ holds it.
enum class Uinput {
    absent,
    // The kernel's node as udev leaves it without a rule: root's alone.
    rootOnly,
    // Writable by everyone. The check asks only whether it opens for
    // writing; a file stands in for the kernel's node, which opens only where
    // the uinput driver is loaded.
    openToAll,
};

struct Case {
    const char* what;
    Uinput uinput;
    std::vector<RawNode> raw;
    bool remoteRule;
    const char* line;
};

constexpr const char* remote = "0005:0000004C:00000266";
constexpr const char* keyboard = "0003:0000046D:0000C52B";
constexpr const char* bothOff = "{\"accessibility\":false,\"input-monitoring\":false}\n";

// A folder everyone may walk, whatever the umask.
void walkable(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0755);
}

void file(const fs::path& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Lays out the case's dev/, class/ and udev/ under `root`, each walkable by
// everyone. A raw node's device number is in the block reserved for local
// use, which no driver answers: nothing here is ever meant to be opened.
std::string layTrees(const fs::path& root, const Case& c) {
    for (const char* sub : {"dev", "class", "class/hidraw", "udev", "udev/rules.d"}) walkable(root / sub);
    const auto uinput = root / "dev" / "uinput";
    if (c.uinput == Uinput::rootOnly && ::mknod(uinput.c_str(), S_IFCHR | 0600, ::makedev(10, 223)) != 0)
        return "cannot make " + uinput.string();
    if (c.uinput == Uinput::openToAll) file(uinput, "", 0666);
    unsigned minor = 0;
    for (const auto& node : c.raw) {
        const auto described = root / "class/hidraw" / node.name / "device";
        walkable(described.parent_path());
        walkable(described);
        file(described / "uevent", std::string("HID_ID=") + node.hidId + "\nHID_NAME=Node\n", 0644);
        const auto dev = root / "dev" / node.name;
        if (::mknod(dev.c_str(), S_IFCHR | node.mode, ::makedev(240, minor++)) != 0) return "cannot make " + dev.string();
        ::chmod(dev.c_str(), node.mode);
    }
    if (c.remoteRule) file(root / "udev/rules.d" / orlen::SystemHidAccess::rulesName, "# the remotes' rule\n", 0644);
    return {};
}

TEST(PermissionCheckProgram, TheReadingsFollowTheDevicesAndRulesTheAccountSees) {
    if (::geteuid() != 0) GTEST_SKIP() << "NOT MEASURED: running as another account needs root";
    ASSERT_TRUE(fs::is_directory("/etc/udev"))
        << "no /etc/udev to lay a case's rules over (the udev package, scripts/packages/siriremote.txt)";
    const std::vector<Case> cases = {
        {"an account without devices or rules", Uinput::absent, {}, false, bothOff},
        {"/dev/uinput root's alone", Uinput::rootOnly, {}, false, bothOff},
        {"/dev/uinput writable by everyone", Uinput::openToAll, {}, false,
         "{\"accessibility\":true,\"input-monitoring\":false}\n"},
        {"the remote rule and no remote", Uinput::absent, {}, true,
         "{\"accessibility\":false,\"input-monitoring\":true}\n"},
        {"a remote's node readable by everyone", Uinput::absent, {{"hidraw0", remote, 0644}}, false,
         "{\"accessibility\":false,\"input-monitoring\":true}\n"},
        {"a remote's node root's alone, the rule installed", Uinput::absent, {{"hidraw0", remote, 0600}}, true,
         bothOff},
        {"a keyboard's node readable by everyone and no rule", Uinput::absent, {{"hidraw0", keyboard, 0666}}, false,
         bothOff},
        {"/dev/uinput writable and a remote's node readable by everyone, a keyboard's not", Uinput::openToAll,
         {{"hidraw0", keyboard, 0600}, {"hidraw1", remote, 0644}}, false,
         "{\"accessibility\":true,\"input-monitoring\":true}\n"},
    };
    // In the namespace: the case's trees over the machine's, then the program
    // as nobody with an environment of its own ($1 the trees, $2 the program).
    const std::string inNamespace =
        "mount --bind \"$1/dev\" /dev && mount --bind \"$1/class\" /sys/class && "
        "mount --bind \"$1/udev\" /etc/udev && "
        "exec env -i HOME=/nonexistent XDG_CONFIG_HOME=/nonexistent/config XDG_SESSION_TYPE=wayland "
        "WAYLAND_DISPLAY=wayland-9 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus LD_DEBUG=files "
        "setpriv --reuid=65534 --regid=65534 --clear-groups \"$2\" --permission-check";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto root = orlen::test::freshFolder("permission-check-program");
        const auto trees = root / "trees";
        const auto laid = layTrees(trees, c);
        ASSERT_EQ(laid, "");
        const auto loads = root / "loads.txt";
        // The standard error of the namespace's tools and of the program, in one file.
        auto run = orlen::ProcessStart::collect({"/bin/sh", "-c",
                                                 "exec unshare --mount --propagation private /bin/sh -c \"$1\" trees "
                                                 "\"$2\" \"$3\" 2>\"$4\"",
                                                 "check", inNamespace, trees.string(), ORLEN_PLAYER, loads.string()});
        ASSERT_TRUE(run);
        std::stringstream text;
        text << std::ifstream(loads).rdbuf();
        const std::string said = "its standard error, the loader's lines left out (" +
                                 std::to_string(text.str().size()) + " bytes in all):\n" + programLines(text.str());
        EXPECT_EQ(run->status, 0) << said;
        EXPECT_EQ(run->output, c.line) << said;
        ASSERT_NE(text.str().find("liborlen-system.so"), std::string::npos) << "the loader's trace is missing; " << said;
        EXPECT_EQ(text.str().find("libgtk-4"), std::string::npos);
        EXPECT_EQ(text.str().find("libwebkitgtk"), std::string::npos);
        EXPECT_EQ(text.str().find("liborlen-app.so"), std::string::npos);
        fs::remove_all(root);
    }
}

}  // namespace
