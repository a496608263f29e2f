#pragma once
// Hearing the computer's time zone change, through systemd-timedated on
// D-Bus: `changed` runs on the main loop whenever timedated's "Timezone"
// property changes. The bus is the system bus unless another address is
// given; without one (or without timedated) nothing is heard.
#include <functional>
#include <memory>
#include <string>

namespace orlen {

class TimeZoneWatch {
public:
    explicit TimeZoneWatch(std::string busAddress = {}, std::function<void()> changed = {});
    ~TimeZoneWatch();
    TimeZoneWatch(const TimeZoneWatch&) = delete;
    TimeZoneWatch& operator=(const TimeZoneWatch&) = delete;

    // The bus error met while connecting, for the log.
    std::string error() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orlen
