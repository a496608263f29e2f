#include "App/SiriRemoteBinding.hpp"

#include <memory>

#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HidAccess.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace {
void controlLog(const std::string& line) { ControlLog::note(line); }
}  // namespace

SiriRemoteBinding::SiriRemoteBinding(RemoteControl& host)
    : host_(host),
      wizard_(controlLog),
      input_(SiriRemoteInput::Dependencies{Defaults::standard(), Timeline::system(),
                                           std::make_shared<SystemHidAccess>(),
                                           SiriRemoteInput::systemSources(Clock::system()), *this, wizard_, controlLog,
                                           [](std::function<void()> work) { MainQueue::post(std::move(work)); }}) {}

void SiriRemoteBinding::performLocal(const std::string& verb) {
    host_.performLocal(ControlRequest::Command{ControlRequest::Command::Nav{verb}});
}

void SiriRemoteBinding::startWhenEnabled() {
    if (input_.enabled.get()) input_.start();
}

}  // namespace orlen
