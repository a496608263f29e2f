#pragma once
// What every library server of this process shares: the exact-path routes that
// other subsystems add ("/upnext.ics", "/comingsoon.json"), and the clock of
// the last stream served, which the idle check reads. The composition root
// makes one of each and hands them to every server it makes.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Clock.hpp"

namespace orlen {

class MeshRoutes {
public:
    struct Reply {
        std::string body;
        std::string contentType;
        // Bytes the route's owner holds, sent in place of body without a copy.
        std::shared_ptr<const std::string> held = nullptr;
    };
    // Called once per matching request, on a server thread; may not fail.
    using Route = std::function<Reply()>;

    // Adds (or replaces) the route for an exact path.
    void add(std::string path, Route route);
    // The route for `path`, compared exactly and case-sensitively.
    std::optional<Route> find(std::string_view path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Route, std::less<>> routes_;
};

class MeshStreamClock {
public:
    explicit MeshStreamClock(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
    // The clock it reads, which the node's file cache reads as well.
    const std::shared_ptr<Clock>& clock() const { return clock_; }
    void stamp();
    // Seconds on the monotonic clock since a stream last sent bytes (or, for an
    // empty file, since its request found the file); none before the first.
    std::optional<double> secondsSinceLastStream() const;

private:
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::optional<double> last_;
};

}  // namespace orlen
