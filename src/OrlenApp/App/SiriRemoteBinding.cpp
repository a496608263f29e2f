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

BluetoothPaneAutomation::Options automationOptions() {
    BluetoothPaneAutomation::Options o;
    o.note = controlLog;
    o.settingsCommand = Defaults::standard().string(BluetoothPaneAutomation::kSettingsCommandKey);
    o.searchPath = Environment::value("PATH").value_or("/usr/bin:/bin");
    return o;
}
}  // namespace

SiriRemoteBinding::SiriRemoteBinding(RemoteControl& host)
    : host_(host),
      wizard_(controlLog),
      access_(std::make_shared<SystemHidAccess>()),
      input_(SiriRemoteInput::Dependencies{Defaults::standard(), Timeline::system(), access_,
                                           SiriRemoteInput::systemSources(Clock::system()), *this, wizard_, controlLog,
                                           [](std::function<void()> work) { MainQueue::post(std::move(work)); }}),
      automation_(bluetooth_, automationOptions()) {
    pairing_ = std::make_unique<SiriRemotePairing>(
        SiriRemotePairing::Dependencies{input_, automation_, access_, Timeline::system(), controlLog, {}});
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
