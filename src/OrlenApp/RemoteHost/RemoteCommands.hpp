#pragma once
// Carrying out the phone's commands inside the running application, and the
// state every answer carries. Each command (a phone's request or a local
// press) opens or walks channels, the home grid, the sidebar and channel
// pages, plays, pauses and seeks, types text, moves the pointer, and answers
// one short note for the phone with the current state. Commands never fail:
// every refusal or missing piece is a note. Main loop.
//
// Neighbours the host does not own (television mode, the Apple TV remote's
// wizard, the room devices, the account client) are hooks, empty until the
// root binds them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "MediaControl/ControlState.hpp"
#include "Platform/MainTask.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class ChannelState;
class FrontPlayer;
class NotificationCenter;
class OrlenLiveWork;
class PointerControl;
class RemoteActivity;
class RemoteNav;
class RemoteRailBridge;

class PageStandIn;

class RemoteCommands {
public:
    struct Hooks {
        ChannelState* channels = nullptr;
        RemoteRailBridge* rail = nullptr;
        PointerControl* pointer = nullptr;
        // The home grid's key hook ("Up", "Return"...); false when it did nothing.
        std::function<bool(const std::string&)> gridKey;
        // The program's own player in front of the user (the library player,
        // the Quick Player, the music queue; see FrontRule), none while a
        // channel page or none of them is in front. Play/pause, the skips, the
        // D-pad's select and sideways presses and the state act on it then;
        // everything else, and every answer while a channel page is in front,
        // stays the channel path's.
        std::function<FrontPlayer*()> player;
        // The channel page on screen (required).
        std::function<WebKitWebView*()> page;
        // What covers that page when it could not load (its failure card),
        // which then takes the D-pad in the page's place; none by default.
        std::function<PageStandIn*()> standIn;
        // The user's seek steps in seconds (required).
        std::function<std::vector<int>()> seekSteps;
        // The channels on Home in their order (required).
        std::function<std::vector<Channel>()> visible;
        // A channel by id among the built-in ones (hidden included), then the
        // user's sites; the built-in ones alone by default (the host passes
        // the catalogue's lookup over its preferences).
        std::function<std::optional<Channel>(const std::string&)> findChannel;
        // This installation's id for the answers.
        std::function<std::string()> installationId;
        // Television mode: whether it is on, and turning it on and off.
        std::function<bool()> televisionActive;
        std::function<void()> televisionEnter;
        std::function<void(const std::string& reason)> televisionExit;
        // The television the phone may move the window to, by its readable name.
        std::function<std::optional<std::string>()> bigScreenName;
        // In-place full screen of the main window, and leaving it.
        std::function<bool()> fullscreenInPlace;
        std::function<void()> leaveFullscreenInPlace;
        // The Apple TV remote's wizard: carries out a phone's step and answers
        // its reply (none while the wizard is not there); its state goes into
        // every answer.
        std::function<std::optional<std::string>(const std::string& action, const std::string& op)> siriRemote;
        std::function<std::optional<ControlSiriRemoteState>()> siriRemoteState;
        // The room's devices: the list every answer carries (none before the
        // first reading), and carrying out a phone's device command, which
        // answers the note.
        std::function<std::optional<std::vector<ControlDeviceState>>()> devices;
        std::function<MainTask<std::string>(const std::string& target, const std::string& action,
                                            std::optional<std::int64_t> by)>
            device;
        // Counts a command on the diagnostics hub's usage counters.
        std::function<void()> countCommand;
        // Movement summaries of the trackpad.
        std::function<void(const ControlRequest::Command&)> noteMovement;
        // The control log; ControlLog::note by default.
        std::function<void(const std::string&)> log;
        double settleSeconds = 0.25;
        double scriptTimeout = 1.0;
        double selectorWaitSeconds = 1.2;
    };

    // The home verb's wish to see the sidebar and Coming Soon's scrolls are
    // posted on `notifications`; every command stamps `liveWork`.
    RemoteCommands(RemoteNav& nav, NotificationCenter& notifications, OrlenLiveWork& liveWork, Hooks hooks);

    const Hooks& hooks() const { return hooks_; }
    // The channel state commands act on from now on (RemoteControl::start's).
    void useChannels(ChannelState* channels) { hooks_.channels = channels; }
    const std::string& lastCommand() const { return lastCommand_; }

    MainTask<ControlState> handle(ControlRequest request);
    MainTask<ControlState> state();
    // The script's string answer in the channel page on screen; none on Home,
    // without a page, after `timeout` (logged) or for an answer that is no text.
    MainTask<std::optional<std::string>> js(std::string script, double timeout);
    // After a play/pause or a seek: why it may not have landed, or none.
    MainTask<std::optional<std::string>> videoNote(std::string action);

    // The seek step nearest |by| (the earlier on a tie), signed as `by`, with
    // the arrow key and modifier the page's fallback presses.
    struct SeekPlan {
        std::int64_t amount = 0;
        std::string key;
        std::string modifiers;
        bool operator==(const SeekPlan&) const = default;
    };
    static SeekPlan seekPlan(std::int64_t by, const std::vector<int>& steps);
    static std::string seekScript(const SeekPlan& plan);

private:
    MainTask<std::optional<std::string>> act(const ControlRequest::Command& command);
    MainTask<std::optional<std::string>> nav(std::string verb);
    FrontPlayer* frontPlayer() const;
    // A D-pad press meant for the player in front; none when it is not.
    std::optional<std::string> playerNav(const std::string& verb);
    MainTask<std::optional<std::string>> selectorWait();
    ControlState lightState() const;
    std::optional<Channel> activeChannel() const;
    void log(const std::string& line) const;
    void goHome();

    RemoteNav& nav_;
    NotificationCenter& notifications_;
    OrlenLiveWork& liveWork_;
    Hooks hooks_;
    std::string lastCommand_;
    std::string lastNav_;
};

}  // namespace orlen
