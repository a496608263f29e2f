/*
 * Binds the remote's listener, the Bluetooth control and the pairing engine to the phone remote's
 * host. Presses come in through the listener, which holds this object as its target, and leave
 * through performLocal as host commands. Requests from the phone run the other way, through the
 * hooks that wire fills, into the pairing.
 */
#include "App/SiriRemoteBinding.hpp"

#include <memory>

#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "SiriRemote/SiriRemoteSettings.hpp"

namespace orlen {

namespace {
void controlLog(const std::string& line) { ControlLog::note(line); }
}  // namespace

SiriRemoteBinding::Setup SiriRemoteBinding::Setup::system(Defaults& defaults, const EnvMap& environment) {
    BluetoothPaneAutomation::Options automation;
    automation.note = controlLog;
    automation.settingsCommand = SiriRemoteSettings::bluetoothSettingsCommand.stored(defaults);
    // With no PATH in the environment the search still covers the two usual system folders.
    auto path = environment.find("PATH");
    automation.searchPath = path != environment.end() ? path->second : "/usr/bin:/bin";
    return Setup{defaults,
                 Timeline::system(),
                 std::make_shared<SystemHidAccess>(),
                 SiriRemoteInput::systemSources(Clock::system()),
                 {},
                 controlLog,
                 std::move(automation)};
}

// Access, timeline and log are handed to the listener without being moved, because the body below
// passes them on again to the pairing.
SiriRemoteBinding::SiriRemoteBinding(RemoteControl& host, RemoteAccessWizard& wizard, Setup setup)
    : host_(host),
      access_(setup.access),
      input_(SiriRemoteInput::Dependencies{setup.defaults, setup.timeline, access_, std::move(setup.openSource), *this,
                                           wizard, setup.log,
                                           [](std::function<void()> work) { MainQueue::post(std::move(work)); }}),
      bluetooth_(setup.bluetoothBus),
      automation_(bluetooth_, std::move(setup.automation)) {
    // Made in the body, once the listener and the automation it refers to exist. As the last
    // member declared it is also destroyed first, before either of them.
    pairing_ = std::make_unique<SiriRemotePairing>(
        SiriRemotePairing::Dependencies{input_, automation_, access_, setup.timeline, setup.log, {}});
}

SiriRemoteBinding::~SiriRemoteBinding() = default;

void SiriRemoteBinding::wire(RemoteCommands::Hooks& hooks, std::function<SiriRemoteBinding*()> binding) {
    // The binding is asked for on each call and not once here, so the hooks can be set before it
    // exists. With none at hand the answer is empty.
    hooks.siriRemote = [binding](const std::string& action, const std::string& op) -> std::optional<std::string> {
        auto* b = binding();
        if (!b) return std::nullopt;
        return b->pairing().remote(action, op);
    };
    hooks.siriRemoteState = [binding]() -> std::optional<ControlSiriRemoteState> {
        auto* b = binding();
        if (!b) return std::nullopt;
        return b->pairing().wire();
    };
}

void SiriRemoteBinding::performLocal(const std::string& verb) {
    host_.performLocal(ControlRequest::Command{ControlRequest::Command::Nav{verb}});
}

void SiriRemoteBinding::startWhenEnabled() {
    if (input_.enabled.get()) input_.start();
}

}  // namespace orlen
