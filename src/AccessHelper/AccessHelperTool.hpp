#pragma once
// The root helper's command line: "remote-access install|remove" or
// "pointer-access install|remove", nothing else. Arguments are checked before
// anything is written. The helper runs as root, so it takes no path and no
// text from its caller, and it runs the system's tools from the system's own
// folders only (never through the caller's PATH).
//
// Exit statuses: 0 done; 1 a file could not be written or removed; 2 the
// arguments were refused; 3 the kernel gives no /dev/uinput (pointer access);
// 4 udev is not running (no /run/udev/control; pointer access).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orlen {

class AccessHelperTool {
public:
    static constexpr const char* usage = "usage: orlen-access-helper remote-access|pointer-access install|remove\n";
    enum Exit { done = 0, writeFailed = 1, refused = 2, noUinput = 3, noUdev = 4 };

    // Runs one fixed command (program name first) and waits for it: its exit
    // status, or -1 when it could not be started.
    using Runner = std::function<int(const std::vector<std::string>& argv)>;

    struct Options {
        // The system the verbs act on: "/" in the helper program, a
        // temporary folder laid out as one in tests.
        std::filesystem::path root;
        Runner run;
    };
    explicit AccessHelperTool(Options options) : o_(std::move(options)) {}

    // Runs one verb; the process's exit status. Messages go to standard
    // error, the done line to standard output.
    int run(const std::vector<std::string>& args) const;

    // The running system's tools: each looked up in /usr/sbin, /usr/bin,
    // /sbin and /bin, run with that PATH alone as its environment and with
    // its output left on this process's.
    static Runner systemRunner();

private:
    int remoteAccess(bool install) const;
    int pointerAccess(bool install) const;
    void step(const std::vector<std::string>& argv) const;

    Options o_;
};

}  // namespace orlen
