// permission-probe: the device readings of a fake tree, in a process of its
// own, so that a test can run them as another user (under setpriv).
//
//   permission-probe ROOT [NAME=VALUE...]
//
// ROOT holds dev/ (uinput and the hidraw nodes), sys/ (the hidraw class) and
// etc/; the NAME=VALUE pairs are the whole environment the readings see.
// Prints "route=N rule=N recorded=N remote=N", each N 0 or 1.
#include <cstdio>
#include <string>

#include "Platform/DeviceAccess.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: permission-probe ROOT [NAME=VALUE...]\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    orlen::EnvMap environment;
    for (int i = 2; i < argc; ++i) {
        const std::string pair = argv[i];
        const auto eq = pair.find('=');
        if (eq != std::string::npos) environment[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    orlen::DeviceAccessPaths paths;
    paths.uinput = root / "dev" / "uinput";
    paths.etc = root / "etc";
    paths.hid.sysClass = root / "sys";
    paths.hid.dev = root / "dev";
    const orlen::DeviceAccess access(environment, paths);
    std::printf("route=%d rule=%d recorded=%d remote=%d\n", access.pointerRoute() ? 1 : 0,
                access.pointerRuleInstalled() ? 1 : 0, access.pointerGrantRecorded() ? 1 : 0,
                access.remoteGranted() ? 1 : 0);
    return 0;
}
