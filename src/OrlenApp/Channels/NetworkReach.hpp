#pragma once
// Whether this computer reaches a network, as the system's network monitor
// last said, read on the main thread; `cameBack` is emitted there when it
// reaches one again after it reached none. Before the monitor's first reading
// the computer counts as online (a failure then names its own cause).
//
// The watch is what starts the monitor: the root passes `systemWatch`, which
// runs the system's monitor on a thread of its own; a test passes one that
// keeps the handler and calls it with the paths it makes.
#include <functional>
#include <memory>
#include <string>

#include <sigc++/sigc++.h>

namespace orlen {

struct NetworkPath;

class NetworkReach : public sigc::trackable {
public:
    // What the monitor calls, on its own thread, with each path it reads.
    using PathHandler = std::function<void(const NetworkPath&)>;
    using Watch = std::function<std::shared_ptr<void>(PathHandler)>;
    explicit NetworkReach(const Watch& watch);
    ~NetworkReach();
    NetworkReach(const NetworkReach&) = delete;
    NetworkReach& operator=(const NetworkReach&) = delete;

    // The system's monitor on a thread named `label`.
    static Watch systemWatch(std::string label);

    bool online() const { return online_; }
    sigc::signal<void()> cameBack;

private:
    void note(const NetworkPath& path);

    bool online_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<void> monitor_;
};

}  // namespace orlen
