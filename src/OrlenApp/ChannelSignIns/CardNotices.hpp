#pragma once
// The sign-in notices as the menu kit's cards over the active window.
#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "MenuKit/MenuKitBridge.hpp"

namespace orlen {

class CardNotices final : public ChannelCloudSync::Notices {
public:
    explicit CardNotices(qx::QXDialog& dialogs) : dialogs_(dialogs) {}
    void notice(const std::string& title, const std::string& message) override {
        MenuKitBridge::notice(dialogs_, title, message);
    }

private:
    qx::QXDialog& dialogs_;
};

}  // namespace orlen
