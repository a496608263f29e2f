#pragma once
// A child program this process keeps a handle on: started in this session
// with this process's environment (so the child's parent is this process),
// standard input and output on the null device, standard error into a log
// file when that is safe to write, no signal blocked and the terminate,
// interrupt and hang-up signals at their default. The handle asks whether the
// child still runs without waiting, sends it the terminate signal, and reaps it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class ChildProcess {
public:
    // Starts `argv` (argv[0] a path) with this process's environment plus
    // `extraEnvironment` ("NAME=VALUE", replacing a variable of that name),
    // which keeps a secret off the command line other accounts can read. `errorLog`: standard error goes there
    // only when the file exists, is not a link, is a regular file and belongs
    // to this user; it is opened for writing from its start, never created or
    // emptied; otherwise the null device. None when the start failed, with the
    // system's text in `failure`.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const std::vector<std::string>& extraEnvironment,
                                               const std::optional<std::filesystem::path>& errorLog,
                                               std::string* failure = nullptr);
    // Reaps the child once it ends (without waiting here); the child is not signalled.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    // The child has not ended (waitpid with WNOHANG).
    bool running();
    // Sends SIGTERM while the child runs.
    void terminate();

    // One bind of an IPv4 stream socket to 127.0.0.1 and `port` (0: any),
    // without address reuse: the bound port, or none. The socket is closed.
    static std::optional<std::uint16_t> canBindLoopback(std::uint16_t port);

    explicit ChildProcess(int pid) : pid_(pid) {}

private:
    int pid_;
    bool ended_ = false;
};

}  // namespace orlen
