#pragma once
// The sound outputs of this computer and its default one, through the
// PulseAudio protocol (PulseAudio itself or PipeWire's pulse server): one
// connection on a thread of its own, opened on first use and again after the
// server went away. Every call blocks until the server answers (at most a few
// seconds); none when no server answers.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class AudioOutputs {
public:
    enum class Kind { bluetooth, airPlay, hdmi, displayPort, builtIn, virtualDevice, other };

    struct Device {
        std::string uid;   // the sink's name
        std::string name;  // what the user sees: the monitor's name on an HDMI port, else the sink's description
        Kind kind = Kind::other;
        bool operator==(const Device&) const = default;
    };

    // `server`: the server to talk to ("unix:/path"); none for the user's own.
    explicit AudioOutputs(std::optional<std::string> server = std::nullopt);
    ~AudioOutputs();
    AudioOutputs(const AudioOutputs&) = delete;
    AudioOutputs& operator=(const AudioOutputs&) = delete;

    // None when the server cannot be reached.
    std::optional<std::vector<Device>> list();
    std::optional<std::string> defaultUid();
    bool setDefault(const std::string& uid);

    // How a sink is connected, from its properties and its active port
    // (bluetooth, AirPlay, HDMI or DisplayPort, internal, abstract, other).
    struct Facts {
        std::string sinkName{};
        std::string bus{};        // "device.bus"
        std::string api{};        // "device.api"
        std::string formFactor{}; // "device.form_factor"
        std::string deviceClass{};  // "device.class"
        std::string profile{};    // "device.profile.name"
        std::string activePort{}; // the active port's name
        std::string portDescription{};
    };
    static Kind kindOf(const Facts& facts);
    // The monitor's name that an HDMI port's description carries in brackets
    // ("HDMI / DisplayPort (SONY TV  *30)"), if any.
    static std::optional<std::string> monitorName(const std::string& portDescription);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace orlen
