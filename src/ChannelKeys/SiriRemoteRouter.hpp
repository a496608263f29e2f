#pragma once
// Which Apple TV remote may drive, and what each report of each remote becomes.
// Several remotes can be heard at once (one with this computer, others with
// Apple TVs in the room), so the router keeps one gesture state per remote,
// lets only the enrolled remote drive (any remote while none is enrolled),
// runs the centre-press prompt that enrolls one remote (settle time, ambiguity,
// expiry), and can be suspended while a remote is handed back to an Apple TV.
//
// A plain value: the HID listener owns the one instance, feeds it every report
// and a periodic tick, and acts on its outputs. Instants are integer
// microseconds on the monotonic clock, as in SiriRemoteMap.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ChannelKeys/SiriRemoteMap.hpp"

namespace orlen {

class SiriRemoteRouter {
public:
    using Instant = SiriRemoteMap::Instant;
    using Micros = SiriRemoteMap::Micros;
    using Button = SiriRemoteMap::Button;

    static constexpr Micros defaultSettle = 1'500'000;   // first answer to decision
    static constexpr Micros defaultWindow = 180'000'000; // how long after the prompt an answer counts

    // One remote. A durable key is the remote's canonical Bluetooth address; a
    // remote whose address cannot be read is keyed "model:%04x:%04x" by its
    // vendor and product and is not durable. The router treats keys as opaque.
    struct Device {
        std::string key;
        bool durable = false;
        int vendorID = 0;
        int productID = 0;
        bool operator==(const Device&) const = default;
    };

    // The user was asked at `promptAt` to press the centre of the remote that should drive.
    struct Enrolling {
        Instant promptAt = 0;
        bool operator==(const Enrolling&) const = default;
    };
    // Allowed remotes navigate.
    struct Normal {
        bool operator==(const Normal&) const = default;
    };
    // No remote navigates (a remote is being, or has been, given back to an Apple TV).
    struct Suspended {
        bool operator==(const Suspended&) const = default;
    };
    using Mode = std::variant<Enrolling, Normal, Suspended>;

    // An allowed remote's button to perform; `repeated` only for tick-driven hold repeats.
    struct Nav {
        Button button = Button::select;
        std::string device;
        bool repeated = false;
        bool operator==(const Nav&) const = default;
    };
    // In normal mode, a remote that may not drive produced a button.
    struct Ignored {
        std::string device;
        bool operator==(const Ignored&) const = default;
    };
    // A remote answered the open prompt with a centre press (every answering press).
    struct Candidate {
        std::string device;
        bool operator==(const Candidate&) const = default;
    };
    // The prompt settled on exactly this remote, now the enrolled one.
    struct Enrolled {
        Device device;
        bool operator==(const Enrolled&) const = default;
    };
    // The prompt settled on `count` remotes; nothing was enrolled.
    struct Ambiguous {
        int count = 0;
        bool operator==(const Ambiguous&) const = default;
    };
    // The prompt closed without an answer.
    struct Expired {
        bool operator==(const Expired&) const = default;
    };
    using Output = std::variant<Nav, Ignored, Candidate, Enrolled, Ambiguous, Expired>;

    // Normal mode with the enrollment the owner kept from an earlier run (none:
    // any remote drives).
    explicit SiriRemoteRouter(std::optional<Device> enrolled, Micros settle = defaultSettle,
                              Micros window = defaultWindow);

    const Mode& mode() const { return mode_; }
    const std::optional<Device>& enrolled() const { return enrolled_; }
    Micros settle() const { return settle_; }
    Micros window() const { return window_; }
    // Each remote's gesture state, for reading.
    const std::map<std::string, SiriRemoteMap::Gestures>& gestures() const { return gestures_; }

    // Forgets every gesture and prompt answer; remotes and enrollment stay.
    void setMode(Mode mode);
    // Any remote drives again.
    void forgetEnrollment();

    // One report of `device`: `value` non-zero is a press, zero a release.
    // Returns no output or one.
    std::vector<Output> event(const Device& device, std::int64_t page, std::int64_t usage, std::int64_t value,
                              Instant at);
    // A periodic tick; outputs ordered by remote key, then by button.
    std::vector<Output> tick(Instant at);
    // The remote went away.
    void detached(const std::string& key);

    // The owner must keep ticking: a prompt is open or some remote holds a button.
    bool needsTicks() const;
    // In normal mode, some remote that may drive holds an arrow.
    bool holding() const;

    // "enrolling at 1800000000.250", "normal" or "suspended".
    static std::string describe(const Mode& mode);
    // One line per output, for logs and test messages.
    static std::string describe(const Output& output);

private:
    bool allowed(const std::string& key) const;
    void reset(Mode mode);

    Micros settle_;
    Micros window_;
    Mode mode_ = Normal{};
    std::optional<Device> enrolled_;
    std::map<std::string, SiriRemoteMap::Gestures> gestures_;
    std::map<std::string, Device> devices_;                          // last value seen per key
    std::map<std::string, std::pair<Device, Instant>> candidates_;  // first answer per key
};

}  // namespace orlen
