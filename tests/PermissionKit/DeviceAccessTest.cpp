// The device readings over fake /sys, /dev and /etc trees, read by an
// unprivileged user: the probe program runs under setpriv as nobody (the
// suite runs as root, which every file opens for).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/DeviceAccess.hpp"
#include "Platform/FileDescriptor.hpp"

namespace fs = std::filesystem;
using orlen::DeviceAccess;

namespace {

// A tree under /tmp that nobody may walk: dev/, sys/, etc/udev/rules.d/.
class DeviceTree {
public:
    DeviceTree() {
        char pattern[] = "/tmp/orlen-devices-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* sub : {"dev", "sys", "etc/udev/rules.d"}) fs::create_directories(root / sub);
        for (const auto& entry : fs::recursive_directory_iterator(root)) ::chmod(entry.path().c_str(), 0755);
        ::chmod(root.c_str(), 0755);
    }
    ~DeviceTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A hidraw node: its class folder with the uevent, and a FIFO in dev/ with `mode`.
    void node(const std::string& name, const std::string& hidId, mode_t mode) {
        const auto folder = root / "sys" / name / "device";
        fs::create_directories(folder);
        std::ofstream(folder / "uevent") << "HID_ID=" << hidId << "\nHID_NAME=Node\n";
        ::chmod((root / "sys" / name).c_str(), 0755);
        ::chmod(folder.c_str(), 0755);
        ::chmod((folder / "uevent").c_str(), 0644);
        const auto fifo = root / "dev" / name;
        ::mkfifo(fifo.c_str(), mode);
        ::chmod(fifo.c_str(), mode);
    }
    void file(const fs::path& relative, const std::string& bytes, mode_t mode) {
        std::ofstream(root / relative, std::ios::binary) << bytes;
        ::chmod((root / relative).c_str(), mode);
    }
    fs::path root;
};

struct Reading {
    int route = -1, rule = -1, recorded = -1, remote = -1;
    bool operator==(const Reading&) const = default;
};

// The probe program's readings as nobody, with `environment` as its whole environment.
Reading asNobody(const DeviceTree& tree, const std::vector<std::string>& environment = {}) {
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups '" PERMISSION_PROBE "' '" +
                          tree.root.string() + "'";
    for (const auto& pair : environment) command += " '" + pair + "'";
    FILE* out = ::popen(command.c_str(), "r");
    Reading r;
    if (!out) return r;
    std::array<char, 256> line{};
    if (std::fgets(line.data(), line.size(), out))
        std::sscanf(line.data(), "route=%d rule=%d recorded=%d remote=%d", &r.route, &r.rule, &r.recorded, &r.remote);
    ::pclose(out);
    return r;
}

class DeviceProbes : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the readings are taken as another user, which needs root";
        if (!fs::exists(PERMISSION_PROBE)) GTEST_SKIP() << "no probe program";
    }
    DeviceTree tree;
};

TEST_F(DeviceProbes, NoNodeAndNoRuleReadFalse) {
    EXPECT_EQ(asNobody(tree), (Reading{0, 0, 0, 0}));
}

TEST_F(DeviceProbes, ThePointerRuleCountsOnlyWithOurContent) {
    const fs::path rule = fs::path("etc/udev/rules.d") / DeviceAccess::pointerRulesName;
    tree.file(rule, DeviceAccess::pointerRule, 0644);
    EXPECT_EQ(asNobody(tree).rule, 1);
    EXPECT_EQ(asNobody(tree).recorded, 1) << "the checkbox reads the rule";
    EXPECT_EQ(asNobody(tree).route, 0) << "a rule alone is no route";
    std::string changed = DeviceAccess::pointerRule;
    changed[changed.find("uaccess")] = 'U';
    tree.file(rule, changed, 0644);
    EXPECT_EQ(asNobody(tree).rule, 0) << "one byte changed";
    EXPECT_EQ(asNobody(tree).recorded, 0);
}

TEST_F(DeviceProbes, ARemoteNodeCountsWhenNobodyMayReadIt) {
    tree.node("hidraw1", "0005:0000004C:00000266", 0600);
    EXPECT_EQ(asNobody(tree).remote, 0) << "0600, owned by root";
    ::chmod((tree.root / "dev" / "hidraw1").c_str(), 0644);
    EXPECT_EQ(asNobody(tree).remote, 1) << "0644";
}

TEST_F(DeviceProbes, AKeyboardNodeIsNeverOpened) {
    tree.node("hidraw0", "0003:0000046D:0000C52B", 0666);
    orlen::FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), (tree.root / "dev" / "hidraw0").c_str(), IN_OPEN), 0);
    EXPECT_EQ(asNobody(tree).remote, 0) << "no remote and no remote rule";
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch.get(), events, sizeof events), 0) << "the keyboard's node was opened";
}

TEST_F(DeviceProbes, APointerRouteIsUinputOrAnX11Session) {
    tree.file("dev/uinput", "", 0600);
    EXPECT_EQ(asNobody(tree, {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"}).route, 0)
        << "Wayland without uinput";
    EXPECT_EQ(asNobody(tree, {"XDG_SESSION_TYPE=x11", "DISPLAY=:0"}).route, 1) << "X11";
    ::chmod((tree.root / "dev" / "uinput").c_str(), 0666);
    EXPECT_EQ(asNobody(tree, {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"}).route, 1) << "uinput";
}

// One access object kept across probes, as the settings pane keeps it: a node
// that goes and comes back as another device is described afresh, and the
// remote's node is asked about, never opened.
TEST(RemoteProbe, ADeviceThatComesBackAsAnotherIsReadAgainAndNoNodeIsOpened) {
    DeviceTree tree;
    tree.node("hidraw1", "0003:0000046D:0000C52B", 0600);
    orlen::DeviceAccessPaths paths;
    paths.etc = tree.root / "etc";
    paths.hid.sysClass = tree.root / "sys";
    paths.hid.dev = tree.root / "dev";
    const DeviceAccess access({}, paths);
    EXPECT_FALSE(access.remoteGranted()) << "a keyboard, and no remote rule";
    EXPECT_FALSE(access.remoteGranted()) << "asked twice";

    // The remote arrives under the same name; its folder is a new entry, as
    // the kernel's is when a device is plugged in.
    const auto next = tree.root / "sys" / "hidraw1.next" / "device";
    fs::create_directories(next);
    std::ofstream(next / "uevent") << "HID_ID=0005:0000004C:00000266\nHID_NAME=Remote\n";
    fs::remove_all(tree.root / "sys" / "hidraw1");
    fs::rename(tree.root / "sys" / "hidraw1.next", tree.root / "sys" / "hidraw1");

    orlen::FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), (tree.root / "dev" / "hidraw1").c_str(), IN_OPEN), 0);
    EXPECT_TRUE(access.remoteGranted()) << "the remote's node is ours to read";
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch.get(), events, sizeof events), 0) << "the remote's node was opened";
}

TEST(SessionType, ComesFromTheEnvironmentAlone) {
    struct Case {
        orlen::EnvMap environment;
        bool x11;
    };
    const std::vector<Case> cases = {
        {{{"DISPLAY", ":0"}}, true},
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":1"}}, true},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, false},
        {{{"XDG_SESSION_TYPE", "tty"}}, false},
        {{{"DISPLAY", ""}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceAccess::isX11(c.environment), c.x11) << ::testing::PrintToString(c.environment);
    EXPECT_TRUE(DeviceAccess::isSandboxed({{"FLATPAK_ID", "com.marivone.orlen"}}));
    EXPECT_TRUE(DeviceAccess::isSandboxed({{"SNAP", "/snap/orlen/1"}}));
    EXPECT_FALSE(DeviceAccess::isSandboxed({{"SNAP", ""}}));
}

}  // namespace
