#pragma once
// A command from a paired phone (or from the Siri Remote, which builds `nav`
// commands in memory) and the strict rules by which a received one is read.
//
// Wire form: one JSON object with the keys "id" (UUID text), "v" (1), "cmd" (the
// command word) and the command's own keys: "by", "channel", "text", "on", "dx",
// "dy", "action", "op", "target". Unknown keys are ignored; a key whose value is
// null counts as absent.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "Core/Uuid.hpp"

namespace orlen {

struct ControlRequest {
    struct Command {
        struct Seek {              // "seek": seconds, negative means backwards
            std::int64_t by = 0;
            bool operator==(const Seek&) const = default;
        };
        struct OpenChannel {       // "openChannel": a channel id under "channel"
            std::string channel;
            bool operator==(const OpenChannel&) const = default;
        };
        struct Text {              // "text": text to type, under "text"
            std::string text;
            bool operator==(const Text&) const = default;
        };
        struct Television {        // "television": absent "on" toggles
            std::optional<bool> on;
            bool operator==(const Television&) const = default;
        };
        struct Nav {               // "nav": a ControlNav direction under "text"
            std::string direction;
            bool operator==(const Nav&) const = default;
        };
        struct OpenSurface {       // "openSurface": a ControlSurface name under "text"
            std::string name;
            bool operator==(const OpenSurface&) const = default;
        };
        struct Pointer {           // "pointer": a move of the pointer
            std::int64_t dx = 0, dy = 0;
            bool operator==(const Pointer&) const = default;
        };
        struct Click {             // "click": a ControlPointer button under "text"
            std::string button;
            bool operator==(const Click&) const = default;
        };
        struct Scroll {            // "scroll"
            std::int64_t dx = 0, dy = 0;
            bool operator==(const Scroll&) const = default;
        };
        struct SiriRemote {        // "siriRemote": a wizard step and the UUID text of its operation
            std::string action;
            std::string op;        // exactly as sent, not rewritten
            bool operator==(const SiriRemote&) const = default;
        };
        struct Device {            // "device": a room device command
            std::string target;
            std::string action;
            std::optional<std::int64_t> by;  // the volume step; absent for other actions
            bool operator==(const Device&) const = default;
        };
        struct PlayPause {
            bool operator==(const PlayPause&) const = default;
        };
        struct State {
            bool operator==(const State&) const = default;
        };
        struct Sidebar {
            bool operator==(const Sidebar&) const = default;
        };

        using Case = std::variant<Seek, OpenChannel, Text, Television, Nav, OpenSurface, Pointer, Click, Scroll,
                                  SiriRemote, Device, PlayPause, State, Sidebar>;
        Case value;

        Command() : value(State{}) {}
        template <class C>
            requires std::is_constructible_v<Case, C&&>
        Command(C&& c) : value(std::forward<C>(c)) {}

        template <class C> const C* as() const { return std::get_if<C>(&value); }

        // The wire word: "seek", "openChannel", "text", "television", "nav",
        // "openSurface", "pointer", "click", "scroll", "siriRemote", "device",
        // "playPause", "state", "sidebar".
        std::string name() const;
        // A short phrase for notes and logs ("back 5 s", "device volume +5");
        // never shows typed text, a device target or an op.
        std::string words() const;

        bool operator==(const Command&) const = default;
    };

    Uuid id;
    std::int64_t v = 1;
    Command cmd;

    // Thrown by fromJson for a body that is not a JSON object or a value of the
    // wrong JSON type; ControlCodec::decodeRequest reports it as
    // malformedRequest("json").
    struct ShapeError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // A new request of this machine's own (or the phone's): a random id and
    // version 1.
    static ControlRequest fresh(Command cmd);

    // Reads a command by the protocol's rules, in their fixed order (version,
    // id, cmd, then the command's own keys). Throws ControlError for a refusal
    // and ShapeError for a value of the wrong type.
    static ControlRequest fromJson(const nlohmann::json& object);

    // The sender's JSON object: "id" in upper case, "v", "cmd" and the
    // command's keys; absent optionals are left out.
    nlohmann::json toJson() const;

    // One log line that never shows typed text, e.g.
    // "ControlRequest(0B1E...-... v1 text len=5 <redacted>)".
    std::string redactedDescription() const;

    bool operator==(const ControlRequest&) const = default;
};

}  // namespace orlen
