#pragma once
// What every sign-in the application starts reports to: a notice card when
// it failed ("Could not sign in." with the reason) or was stored ("Signed in
// to Marivone as <e-mail>."), nothing when it was cancelled, superseded or
// stale. Main thread.
#include <memory>
#include <string>

#include "MarivoneAccount/MarivoneSignIns.hpp"

namespace marivone {
class MarivonePro;
}

namespace orlen {

class ChannelCloudSync {
public:
    static constexpr const char* failedTitle = "Could not sign in.";
    static constexpr const char* signedInMessage =
        "Orlen now saves your Netflix, Disney+, and other streaming sign-ins to your Marivone account. Your other "
        "computers signed in to it pick them up automatically.";

    // Shows one notice card: the menu kit's over the active window, or a test's.
    class Notices {
    public:
        virtual ~Notices() = default;
        virtual void notice(const std::string& title, const std::string& message) = 0;
    };

    ChannelCloudSync(marivone::MarivonePro& account, Notices& notices) : account_(account), notices_(notices) {}
    ChannelCloudSync(const ChannelCloudSync&) = delete;
    ChannelCloudSync& operator=(const ChannelCloudSync&) = delete;

    // "Signed in to Marivone as <email>."
    static std::string signedInTitle(const std::string& email) { return "Signed in to Marivone as " + email + "."; }

    // The completion to hand a sign-in; it does nothing once this object is gone.
    marivone::SignInCompletion signInFlow();

private:
    marivone::MarivonePro& account_;
    Notices& notices_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace orlen
