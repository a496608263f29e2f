#pragma once
// The Apple TV remote's pairing and give-back wizard: takes a person from no
// remote on this computer to a remote that drives Orlen, and back to an Apple
// TV. One engine, driven alike by the settings card, the menu commands, the
// wizard window and the phone's "siriRemote" command; each reads the same
// stage and texts, the phone as a ControlSiriRemoteState.
//
// While the person holds Back and Volume Up, a 1 s tick looks at Bluetooth's
// device list: it notes what was already there, and when two looks in a row
// agree on one new Apple remote it pairs, trusts and connects that device
// (asynchronously, on the main loop). The listener then sees the remote's
// input node; the engine asks for one centre press through the listener's
// router and lets the person try the remote. A give-back suspends the
// listener and makes Bluetooth forget the enrolled remote.
//
// Everything runs on the main loop. Instants are monotonic seconds from the
// injected time line; timers are the time line's.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "ChannelKeys/BluetoothPaneSight.hpp"
#include "MediaControl/ControlState.hpp"
#include "OrlenApp/SiriRemote/BluetoothPaneAutomation.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteInput.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/Published.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

class SiriRemotePairing : public Observable, private SiriRemoteInput::Watcher {
public:
    struct HoldButtons {
        double since = 0;
        bool operator==(const HoldButtons&) const = default;
    };
    struct TryIt {
        std::string name;
        bool durable = false;
        std::optional<std::string> received;
        bool operator==(const TryIt&) const = default;
    };
    struct Confirmed {
        std::string name;
        bool durable = false;
        bool operator==(const Confirmed&) const = default;
    };
    struct NotMoving {
        std::optional<std::string> received;
        bool operator==(const NotMoving&) const = default;
    };
    struct Ambiguous {
        int count = 0;
        bool operator==(const Ambiguous&) const = default;
    };
    struct ArrivalTimedOut {
        std::string lastSeen;
        bool operator==(const ArrivalTimedOut&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct WaitingForAccess {
        bool operator==(const WaitingForAccess&) const = default;
    };
    struct PressToConfirm {
        bool operator==(const PressToConfirm&) const = default;
    };
    struct ConfirmTimedOut {
        bool operator==(const ConfirmTimedOut&) const = default;
    };
    struct Returning {
        bool operator==(const Returning&) const = default;
    };
    struct ReturnConfirmed {
        bool operator==(const ReturnConfirmed&) const = default;
    };
    using Stage = std::variant<HoldButtons, TryIt, Confirmed, NotMoving, Ambiguous, ArrivalTimedOut, Idle,
                               WaitingForAccess, PressToConfirm, ConfirmTimedOut, Returning, ReturnConfirmed>;

    struct Dependencies {
        SiriRemoteInput& input;
        BluetoothPaneAutomation& bluetooth;
        std::shared_ptr<HidAccess> access;
        std::shared_ptr<Timeline> timeline;
        // The control log.
        std::function<void(const std::string& line)> log;
        // A fresh attempt id; random UUID text when not given.
        std::function<std::string()> freshOp;
    };

    static constexpr double arrivalLimitSeconds = 120;
    static constexpr double snapshotAfterSeconds = 2;
    static constexpr double releaseDelaySeconds = 1.4;
    static constexpr const char* staleText = "That tap belonged to an earlier attempt, so nothing changed.";
    static constexpr const char* releasingText = "Asking Bluetooth to forget the remote…";

    explicit SiriRemotePairing(Dependencies deps);
    ~SiriRemotePairing() override;

    Published<Stage> stage{this, Idle{}};
    Published<BluetoothPaneSight::Sighting> sighting{this, BluetoothPaneSight::PaneUnreadable{}};
    Published<std::optional<std::string>> op{this};
    Published<std::optional<std::string>> staleError{this};
    Published<std::optional<std::string>> releaseNote{this};

    std::string stageName() const;
    std::optional<std::string> instruction() const;
    ControlSiriRemoteState wire() const;
    static std::string stageName(const Stage& stage);

    // The phone's wizard step; answers the reply text for the phone.
    std::string remote(const std::string& action, const std::string& op);

    void beginPair(std::optional<std::string> op = std::nullopt);
    void useConnectedRemote();
    void confirmMoved();
    void reportNotMoving();
    void cancel();
    void beginReturn(std::optional<std::string> op = std::nullopt);
    void releaseFromThisMac();
    void confirmReturn();

    // The sighting's words as the person reads them: "about to connect" until
    // the Connect chain has begun.
    std::string sightingWords() const;

    // For readers of one attempt's progress.
    bool pressedConnect() const { return pressedConnect_; }
    bool timerRunning() const { return timerOn_; }
    bool releaseTried() const { return releaseTried_; }
    const std::optional<std::set<std::string>>& paneSnapshot() const { return paneSnapshot_; }
    const std::optional<std::string>& pendingTarget() const { return pendingTarget_; }

private:
    void setStage(Stage next);
    void routed(const SiriRemoteRouter::Output& output) override;
    void listenerStopped() override;
    void startTimer();
    void stopTimer();
    void scheduleTick();
    void tick();
    void promptForPress();
    void endGiveBackHold();
    void lookAtThePane(double elapsed);
    void press(const std::string& title, const std::string& handle);
    void readSighting();
    void updateSighting(const BluetoothPaneSight::Sighting& next);
    void note(const std::string& text);
    void log(const std::string& line) const;
    std::string fresh() const;
    bool granted() const;
    double now() const { return deps_.timeline->monotonic(); }

    Dependencies deps_;
    ScopedTimer timer_;
    ScopedTimer releaseTimer_;
    double tryItSince_ = 0;
    std::optional<std::set<std::string>> paneSnapshot_;
    std::optional<std::string> pendingTarget_;
    bool pressedConnect_ = false;
    std::string lastPaneNote_;
    bool releaseTried_ = false;
    bool discovering_ = false;
    bool timerOn_ = false;
    // Counts entries into a stage: a press or a release that ends after the
    // stage was left or entered again belongs to an earlier attempt.
    std::uint64_t stageSerial_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
