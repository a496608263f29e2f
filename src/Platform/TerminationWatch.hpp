#pragma once
// SIGTERM turned into an ordinary call: a handler writes one byte to a
// self-pipe, and a watcher thread reads it and calls back, once per signal, on
// that thread. The signal is never ignored and never blocked, so child
// processes start with its default disposition.
#include <functional>
#include <optional>
#include <string>

namespace orlen {

struct TerminationWatch {
    // Starts the watch; only the first call of the process does (later calls
    // answer that it was started before). nullopt when it runs, else why it
    // could not start.
    static std::optional<std::string> start(std::function<void()> onSignal);
};

}  // namespace orlen
