#include "ServiceState/ServiceLifecycle.hpp"

namespace orlen {

bool ServiceLifecycle::begin() {
    if (phase.kind == Phase::Kind::working) {
        pending = true;
        return false;
    }
    phase = Phase::working();
    ++attempts;
    return true;
}

bool ServiceLifecycle::finish(const std::optional<std::string>& failure, Date at) {
    if (failure) {
        phase = Phase::failed(*failure);
    } else {
        phase = Phase::ready();
        lastComplete = at;
    }
    bool owed = pending;
    pending = false;
    return owed;
}

}  // namespace orlen
