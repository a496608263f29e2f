#pragma once
// The answer to every control command: a snapshot of what this machine shows.
// Every field is optional; absent fields are left out of the JSON (never null),
// and the codec writes the keys in sorted order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orlen {

// Progress of the Siri Remote wizard. Only "stage" is required.
struct ControlSiriRemoteState {
    std::string stage;
    std::optional<std::string> instruction;
    std::optional<std::string> received;
    std::optional<std::string> rung;
    std::optional<std::string> error;
    std::optional<std::string> op;         // the "op" of the siriRemote command being served
    std::optional<std::string> connected;  // the bound remote

    nlohmann::json toJson() const;
    // Absent when "stage" is missing or any value has the wrong JSON type.
    static std::optional<ControlSiriRemoteState> fromJson(const nlohmann::json& object);
    bool operator==(const ControlSiriRemoteState&) const = default;
};

// One room device; "id", "kind", "name", "status" and "actions" are required.
struct ControlDeviceState {
    std::string id;      // the target a "device" command names
    std::string kind;    // a word of ControlDevice::kinds()
    std::string name;
    std::string status;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::int64_t> volume;
    std::vector<std::string> actions;  // ControlDevice::actions() words; written even when empty
    std::optional<std::string> note;

    nlohmann::json toJson() const;
    static std::optional<ControlDeviceState> fromJson(const nlohmann::json& object);
    bool operator==(const ControlDeviceState&) const = default;
};

struct ControlState {
    std::optional<std::string> channel;   // id of the open channel
    std::optional<std::string> title;     // what the open page plays
    std::optional<double> t;              // playback position, seconds
    std::optional<bool> paused;
    std::optional<std::string> note;      // a phrase about the command just carried out
    std::optional<std::string> mac;       // this machine's stable identifier
    std::optional<std::string> bigScreen;
    std::optional<bool> bigScreenOn;
    std::optional<std::string> surface;
    std::optional<std::vector<std::string>> channels;
    std::optional<ControlSiriRemoteState> siriRemote;
    std::optional<std::vector<ControlDeviceState>> devices;

    ControlState() = default;
    ControlState(std::optional<std::string> channel, std::optional<std::string> title, std::optional<double> t,
                 std::optional<bool> paused, std::optional<std::string> note, std::optional<std::string> mac)
        : channel(std::move(channel)), title(std::move(title)), t(t), paused(paused), note(std::move(note)),
          mac(std::move(mac)) {}

    // The JSON object of the answer. A position that is not a finite number
    // cannot be carried by JSON and is left out, so an answer always encodes.
    nlohmann::json toJson() const;
    // Every key optional; absent on a wrong JSON type or a nested record
    // missing a required key. Unknown keys are ignored, null counts as absent.
    static std::optional<ControlState> fromJson(const nlohmann::json& object);

    // "ControlState(channel=<id or -> title=<redacted or nil> t=<%.1f or -> paused=<true, false or ->)".
    std::string redactedDescription() const;

    bool operator==(const ControlState&) const = default;
};

}  // namespace orlen
