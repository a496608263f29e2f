#pragma once
// Proves that the sidebar answers the remote's sidebar command without a
// remote: when the flip variable names a report file, it closes the
// sidebar, presses the command twice through the remote's own hook
// (RemoteRailBridge::toggle), checks that the first press opened the sidebar
// and the second closed it, writes the report (whole, atomically), logs each
// line with logPrefix and ends the application. One run per process; every
// wait is a one-shot main-loop timer of the frame. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WindowChecks/CheckRenderVerify.hpp"

namespace orlen {

class RailState;
class RemoteRailBridge;
class VerificationHooks;

class SidebarFlipProbe {
public:
    static constexpr const char* logPrefix = "ORLEN_VERIFY_SIDEBAR_FLIP: ";

    using Request = SidebarFlipVerify;

    struct Reading {
        bool collapsed = false, hovering = false, remoteHeld = false;
        bool shown() const { return !collapsed || hovering; }
        std::string text() const;
        static Reading of(const RailState& rail);
    };

    // `quit` ends the application through its quit path; `log` takes each
    // logged line (the log when empty).
    SidebarFlipProbe(VerificationHooks& frame, RemoteRailBridge& bridge, std::optional<Request> request,
                     std::function<void()> quit, std::function<void(const std::string&)> log = {});

    // Starts the run over `rail` (the state the bridge drives) when one is
    // asked and none has started in this process, and returns at once.
    void startIfAsked(RailState& rail);
    bool started() const { return started_; }

    // The failure sentences and the verdict for the readings, in order.
    struct Presses {
        bool shownBefore, openedFirst, shownAfterFirst, openedSecond, shownAfterSecond;
    };
    static std::vector<std::string> failures(const Presses& presses);

private:
    void step(RailState& rail);
    void finish();

    VerificationHooks& frame_;
    RemoteRailBridge& bridge_;
    std::optional<Request> request_;
    std::function<void()> quit_;
    std::function<void(const std::string&)> log_;
    bool started_ = false;
    int stage_ = 0;
    Presses presses_{};
    std::vector<std::string> lines_;
};

}  // namespace orlen
