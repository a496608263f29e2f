#pragma once
// This application's hold of the laptop lid switch: a block inhibitor of
// "handle-lid-switch" taken from systemd-logind, kept as long as its file
// descriptor is open (close-on-exec), so the hold ends with the process,
// crash included. Other programs' inhibitors are only ever read, never
// touched.
//
// All calls and callbacks are on the main loop's thread (the thread that made
// the object). The bus is the system bus unless another address is given.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class LidSwitchHold {
public:
    static constexpr const char* who = "Orlen Player";
    static constexpr const char* why = "A television is attached";

    explicit LidSwitchHold(std::string busAddress = {});
    ~LidSwitchHold();
    LidSwitchHold(const LidSwitchHold&) = delete;
    LidSwitchHold& operator=(const LidSwitchHold&) = delete;

    // Asks logind for the hold without waiting on the loop; `done` gets
    // nothing once it is held, else the refusal's message ("cancelled" when
    // the error carries none).
    using Done = std::function<void(const std::optional<std::string>& failure)>;
    void take(Done done);
    // Ends the hold (closes its descriptor); nothing when none is held.
    void release();
    bool held() const;

    struct Inhibitor {
        std::string what, who, why, mode;
        unsigned uid = 0, pid = 0;
        bool operator==(const Inhibitor&) const = default;
    };
    // logind's inhibitors now (a blocking call of at most `timeoutMs`);
    // nothing when logind does not answer or answers in another shape.
    std::optional<std::vector<Inhibitor>> inhibitors(int timeoutMs = 1000) const;

    // What the lid does apart from this hold: the inhibitors (none when
    // logind gives no list or one of another shape) and logind's lid settings
    // (empty when unread).
    struct Facts {
        std::optional<std::vector<Inhibitor>> inhibitors;
        std::string handleLidSwitch, handleLidSwitchDocked, handleLidSwitchExternalPower;
        std::optional<bool> docked;
    };
    // Asked without waiting on the loop; `done` runs once, after both
    // answers (a failed one leaves its part empty; without a bus, at once).
    void readFacts(std::function<void(Facts)> done) const;
    // This process, as logind lists its holders.
    static unsigned ownPid();

    std::string error() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orlen
