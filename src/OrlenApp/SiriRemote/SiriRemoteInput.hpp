#pragma once
// The listener for Apple TV remotes: reads their raw HID nodes while the person
// has it enabled, groups each remote's interfaces into one connected remote
// with a display name and a stable router key, hands every input value to the
// per-remote router, and carries out what it answers. A navigation press
// becomes the same "nav" command a phone sends; an enrollment is saved when the
// remote has an address. It also keeps a bounded raw-input log and runs the
// timed raw capture that shows whether touch reports reach this computer.
//
// One instance, made by the composition root; everything runs on the main loop.
// Every instant is monotonic seconds from the injected time line.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ChannelKeys/SiriRemoteRouter.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/HidRemoteSource.hpp"
#include "Platform/Published.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

// Where a remote's navigation verbs go: the remote-control host runs each
// exactly like a phone's "nav".
class SiriRemoteNavTarget {
public:
    virtual ~SiriRemoteNavTarget() = default;
    virtual void performLocal(const std::string& verb) = 0;
};

// The permission wizard that offers read access to the remote's node.
class RemoteAccessWizard {
public:
    virtual ~RemoteAccessWizard() = default;
    virtual void configure(bool writeState) = 0;
    virtual void present(bool activate) = 0;
};

class SiriRemoteInput : public Observable {
public:
    using Router = SiriRemoteRouter;

    struct Remote {
        Router::Device device;
        std::string name;
        std::set<std::uint64_t> interfaces;  // device numbers of the attached nodes
        bool operator==(const Remote&) const = default;
    };
    enum class Presence { present, absent, unknown };

    struct Dependencies {
        Defaults& defaults;
        std::shared_ptr<Timeline> timeline;
        std::shared_ptr<HidAccess> access;
        // A source of raw HID nodes feeding `listener` (not started yet).
        std::function<std::unique_ptr<HidRemoteSource>(HidRemoteSource::Listener& listener)> openSource;
        SiriRemoteNavTarget& nav;
        RemoteAccessWizard& wizard;
        std::function<void(const std::string& line)> log;     // the control log
        std::function<void(std::function<void()>)> post;      // runs work on the next loop turn
    };

    // Stored as SiriRemoteSettings::enabled, enrolledDevice and returnedToAppleTV.
    static constexpr const char* bluetoothURL = "x-apple.systempreferences:com.apple.BluetoothSettings";
    static constexpr int rawLineLimit = 1500;
    static constexpr int captureLineCap = 4000;
    static constexpr double captureSeconds = 20;
    static constexpr double accessWaitSeconds = 300;

    explicit SiriRemoteInput(Dependencies deps);

    // The running system's nodes: /sys/class/hidraw and /dev, followed through
    // libudev, with instants from `clock`.
    static std::function<std::unique_ptr<HidRemoteSource>(HidRemoteSource::Listener&)> systemSources(
        std::shared_ptr<Clock> clock);
    ~SiriRemoteInput() override;

    Published<bool> access{this, false};
    Published<std::map<std::string, Remote>> remotes{this};
    Published<std::string> lastButton{this};
    Published<bool> waiting{this, false};
    Published<std::optional<std::string>> openError{this};
    Published<bool> returnedToAppleTV{this, false};
    Published<bool> returning{this, false};
    Published<bool> enabled{this, false};
    Published<bool> capturing{this, false};
    Published<std::set<std::int64_t>> capturedPages{this};
    Published<int> capturedRaw{this, 0};

    // Who follows the listener (the pairing wizard): each output of the
    // router, and each end of a session (a stop, or a listener that failed
    // to open). At most one at a time, and none is fine: watching while
    // another watches throws std::logic_error; unwatch() before it goes.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void routed(const Router::Output& output) = 0;
        virtual void listenerStopped() = 0;
    };
    void watch(Watcher& watcher);
    void unwatch(Watcher& watcher);

    void start();
    void stop();
    void setEnabled(bool on);
    void requestAccess();
    void cancelAccessWait();
    // Reads the access again (after it was removed, say); a listener still
    // reading through nodes opened before stops, and starts again only when
    // the access comes back through `requestAccess`.
    void refreshAccess();
    void setMode(Router::Mode mode);
    void setReturning(bool on);
    void markReturned(bool returned);
    void startCapture();
    void stopCapture();
    std::optional<std::string> captureVerdict() const;

    const Router& router() const { return router_; }
    double lastPressReceivedAt() const { return lastPressReceivedAt_; }
    std::int64_t sessionToken() const { return sessionToken_; }
    bool listening() const { return source_ != nullptr; }

    std::vector<std::string> connected() const;
    std::optional<std::string> boundRemoteName() const;
    Router::Mode desiredMode() const;
    Presence enrolledPresence() const;

    // The remote's identity, from its node.
    static Router::Device routerDevice(const HidNode& node);
    static std::string describe(int productID);
    static std::string identity(const HidNode& node);
    // The stored enrollment: a JSON array [canonical address, vendor, product]
    // of three strings; anything else is none.
    static std::optional<Router::Device> parseEnrolled(const std::optional<Defaults::Value>& value);

private:
    Watcher* watcher_ = nullptr;
    class SessionListener;
    void attached(std::int64_t token, const HidNode& node);
    void detached(std::int64_t token, const HidNode& node);
    void inputValue(std::int64_t token, const HidNode& node, std::int64_t page, std::int64_t usage,
                    std::int64_t value, double t);
    void captureStep(const std::string& key, std::uint64_t interface, std::int64_t page, std::int64_t usage,
                     std::int64_t value, double t);
    void rawStep(const std::string& key, std::uint64_t interface, std::int64_t page, std::int64_t usage,
                 std::int64_t value, double t);
    void handle(const std::vector<Router::Output>& outputs);
    void syncTicks();
    void tickFired();
    void pollFired(std::int64_t wait, double startedAt);
    void note(const std::string& line) const;
    static Router::Instant micros(double seconds);

    Dependencies deps_;
    Router router_;
    std::unique_ptr<SessionListener> session_;
    std::unique_ptr<HidRemoteSource> source_;
    std::int64_t sessionToken_ = 0;
    std::int64_t accessWaitToken_ = 0;
    int loggedRaw_ = 0;
    double lastPressReceivedAt_ = 0;
    bool loggedHwdb_ = false;
    ScopedTimer poll_;
    ScopedTimer tickTimer_;
    ScopedTimer captureTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
