#pragma once
// The computer's network path as the system sees it: whether it reaches
// anywhere, and the interfaces that carry it. Watched through GIO's network
// monitor on a thread of its own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlen {

struct NetworkPath {
    enum class Status { satisfied, unsatisfied, requiresConnection };
    Status status = Status::unsatisfied;
    // The up interfaces other than loopback, in the order the system lists them.
    std::vector<std::string> interfaces;

    // "satisfied|eth0,wlan0": the status's name, "|", the interfaces joined with ",".
    std::string signature() const;
    static const char* name(Status status);
    // The status of a monitor's reading: full or limited connectivity is
    // satisfied, a captive portal requires connection, the rest is unsatisfied.
    enum class Connectivity { local, limited, portal, full };
    static Status statusOf(bool available, Connectivity connectivity);

    // This machine's up, non-loopback interfaces, each name once.
    static std::vector<std::string> upInterfaces();
};

class NetworkPathMonitor {
public:
    // Runs on the monitor's own thread: once at the start, then at every change.
    using Handler = std::function<void(const NetworkPath&)>;

    // Starts a thread named `label` with a monitor of its own.
    NetworkPathMonitor(std::string label, Handler handler);
    ~NetworkPathMonitor();
    NetworkPathMonitor(const NetworkPathMonitor&) = delete;
    NetworkPathMonitor& operator=(const NetworkPathMonitor&) = delete;

    // Why the monitor could not be made; empty while it runs.
    std::string error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orlen
