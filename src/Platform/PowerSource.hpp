#pragma once
// The computer's power source through UPower on D-Bus: whether it runs on
// battery, and the charge of the first present battery that powers it. The
// values are cached from UPower's property changes, so a reading is no round
// trip.
//
// All calls and callbacks are on the main loop's thread (the thread that made
// the object). The bus is the system bus unless another address is given
// (tests run a fake UPower on a bus of their own).
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlen {

class PowerSource {
public:
    struct Reading {
        int percent = 0;  // rounded half away from zero
        bool onBattery = false;
        bool operator==(const Reading&) const = default;
    };

    // `changed` runs on the main loop whenever `reading()` answers something
    // new (a charge, the power source, a battery coming or going).
    explicit PowerSource(std::string busAddress = {}, std::function<void()> changed = {});
    ~PowerSource();
    PowerSource(const PowerSource&) = delete;
    PowerSource& operator=(const PowerSource&) = delete;

    // None before UPower first answered, without UPower, or without a battery
    // whose charge reads as 0 to 100.
    std::optional<Reading> reading() const;
    // While on battery, the share of a full charge that battery's present
    // draw uses up in an hour (its energy rate over its full energy, in
    // percent); none when it reports no draw or no full energy. Not announced
    // through `changed`: read it when it is shown.
    std::optional<double> drainPerHour() const;

    // The bus error met while connecting or asking UPower, for the log.
    std::string error() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orlen
