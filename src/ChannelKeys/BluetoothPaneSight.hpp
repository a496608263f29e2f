#pragma once
// What Orlen can honestly say about the remote after one look at the
// Bluetooth device list: a sighting, the sentence that describes it and the
// next thing the person should do.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ChannelKeys/BluetoothPaneTarget.hpp"

namespace orlen {

struct BluetoothPaneSight {
    struct DeviceRow {
        std::string title;
        std::string status;  // "Connected", "Not Connected", or empty
        std::vector<std::string> buttons;
        bool operator==(const DeviceRow&) const = default;
        BluetoothPaneTarget::Row row() const { return {title, buttons}; }
    };

    struct Attached {
        std::string name;
        bool operator==(const Attached&) const = default;
    };
    struct Connectable {
        std::string title;
        bool operator==(const Connectable&) const = default;
    };
    struct RememberedDisconnected {
        std::string title;
        bool operator==(const RememberedDisconnected&) const = default;
    };
    struct UnidentifiedOnScreen {
        std::string title;
        bool operator==(const UnidentifiedOnScreen&) const = default;
    };
    struct SeveralCandidates {
        std::vector<std::string> titles;
        bool operator==(const SeveralCandidates&) const = default;
    };
    struct NothingYet {
        bool operator==(const NothingYet&) const = default;
    };
    struct PaneUnreadable {
        bool operator==(const PaneUnreadable&) const = default;
    };
    using Sighting = std::variant<Attached, Connectable, RememberedDisconnected, UnidentifiedOnScreen,
                                  SeveralCandidates, NothingYet, PaneUnreadable>;

    // A remote-looking title, or the shape of a remote's serial number (10 to
    // 14 capital letters and digits, at least one of each, no device word).
    static bool couldBeARemote(std::string_view title);

    // `rows` is none when the device list could not be read.
    static Sighting read(const std::vector<std::string>& attachedRemotes, const std::optional<std::vector<DeviceRow>>& rows,
                         const std::vector<std::string>& presentAtStart, std::string_view connectLabel,
                         std::string_view notConnectedLabel);

    static std::string words(const Sighting& sighting);
    static std::string nextStep(const Sighting& sighting);
};

}  // namespace orlen
