#pragma once
// Putting the computer to sleep, and hearing it go and wake, through
// systemd-logind on D-Bus. The sleep request waits for logind's answer, so a
// refusal (an inhibitor, polkit) reads as a failure with logind's message.
//
// All calls and callbacks are on the main loop's thread (the thread that made
// the object). The bus is the system bus unless another address is given.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orlen {

class SystemSleep {
public:
    // `preparing` runs on the main loop for logind's PrepareForSleep: true
    // right before the computer sleeps, false once it woke.
    explicit SystemSleep(std::string busAddress = {}, std::function<void(bool goingToSleep)> preparing = {});
    ~SystemSleep();
    SystemSleep(const SystemSleep&) = delete;
    SystemSleep& operator=(const SystemSleep&) = delete;

    // Asks logind to suspend without asking the user for rights
    // (Suspend(false)); `done` gets nothing once logind accepted, else its
    // message ("Operation denied due to active block inhibitor", ...).
    using Done = std::function<void(const std::optional<std::string>& failure)>;
    void suspend(Done done);

    // The bus error met while connecting, for the log.
    std::string error() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orlen
