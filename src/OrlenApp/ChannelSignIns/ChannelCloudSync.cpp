#include "ChannelSignIns/ChannelCloudSync.hpp"

#include "MarivoneAccount/MarivonePro.hpp"

namespace orlen {

marivone::SignInCompletion ChannelCloudSync::signInFlow() {
    return [this, alive = std::weak_ptr<int>(alive_)](std::optional<std::string> token,
                                                      std::optional<std::string> error) {
        if (!alive.lock()) return;
        if (error) {
            notices_.notice(failedTitle, *error);
            return;
        }
        if (token) notices_.notice(signedInTitle(account_.email()), signedInMessage);
    };
}

}  // namespace orlen
