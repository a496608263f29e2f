#pragma once
// The Apple TV remote's listener as the application runs it: its presses go to
// the phone remote's host as the "nav" commands a phone sends, its lines to
// the control log; the permission wizard is not built yet and says so once.
#include <string>

#include "RemoteHost/RemoteControl.hpp"
#include "SiriRemote/SiriRemoteInput.hpp"

namespace orlen {

class SiriRemoteBinding final : public SiriRemoteNavTarget {
public:
    explicit SiriRemoteBinding(RemoteControl& host);
    void performLocal(const std::string& verb) override;
    SiriRemoteInput& input() { return input_; }
    // Starts the listener when the user has enabled it (the hub's first appearance).
    void startWhenEnabled();

private:
    RemoteControl& host_;
    NotBuiltAccessWizard wizard_;
    SiriRemoteInput input_;
};

}  // namespace orlen
