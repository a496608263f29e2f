#pragma once
// The process-wide log hook of the control protocol, the relay and pairing. The
// remote-control host points it at its log before the control server starts;
// with no hook set, lines are dropped.
#include <functional>
#include <string>
#include <string_view>

namespace orlen {

struct ControlLog {
    using Sink = std::function<void(const std::string& line)>;

    // Sets (or, with an empty function, clears) the hook. The hook may be called
    // from any thread at once and must cope with that.
    static void setSink(Sink sink);
    static bool hasSink();

    // Hands one line to the hook. Control characters (which arrive with method,
    // path, device ids and other values from the network) are escaped first, so
    // a line can never be split or forged.
    static void note(std::string_view line);
};

}  // namespace orlen
