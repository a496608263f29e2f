#include "App/SiriRemoteBinding.hpp"

#include <memory>

#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace {
void controlLog(const std::string& line) { ControlLog::note(line); }
}  // namespace

SiriRemoteBinding::Setup SiriRemoteBinding::Setup::system(Defaults& defaults) {
    BluetoothPaneAutomation::Options automation;
    automation.note = controlLog;
    automation.settingsCommand = defaults.string(BluetoothPaneAutomation::kSettingsCommandKey);
    automation.searchPath = Environment::value("PATH").value_or("/usr/bin:/bin");
    return Setup{defaults,
                 Timeline::system(),
                 std::make_shared<SystemHidAccess>(),
                 SiriRemoteInput::systemSources(Clock::system()),
                 {},
                 controlLog,
                 std::move(automation)};
}

SiriRemoteBinding::SiriRemoteBinding(RemoteControl& host, Setup setup)
    : host_(host),
      wizard_(setup.log),
      access_(setup.access),
      input_(SiriRemoteInput::Dependencies{setup.defaults, setup.timeline, access_, std::move(setup.openSource), *this,
                                           wizard_, setup.log,
                                           [](std::function<void()> work) { MainQueue::post(std::move(work)); }}),
      bluetooth_(setup.bluetoothBus),
      automation_(bluetooth_, std::move(setup.automation)) {
    pairing_ = std::make_unique<SiriRemotePairing>(
        SiriRemotePairing::Dependencies{input_, automation_, access_, setup.timeline, setup.log, {}});
    auto& hooks = host_.commands().hooks();
    hooks.siriRemote = [this](const std::string& action, const std::string& op) { return pairing_->remote(action, op); };
    hooks.siriRemoteState = [this]() -> std::optional<ControlSiriRemoteState> { return pairing_->wire(); };
}

SiriRemoteBinding::~SiriRemoteBinding() {
    auto& hooks = host_.commands().hooks();
    hooks.siriRemote = nullptr;
    hooks.siriRemoteState = nullptr;
}

void SiriRemoteBinding::performLocal(const std::string& verb) {
    host_.performLocal(ControlRequest::Command{ControlRequest::Command::Nav{verb}});
}

void SiriRemoteBinding::startWhenEnabled() {
    if (input_.enabled.get()) input_.start();
}

}  // namespace orlen
