#pragma once
// Which control of the Bluetooth device list Orlen may press while pairing or
// releasing an Apple TV remote: the Connect of exactly one new remote-looking
// row, the Forget of exactly one row of the enrolled remote, and the confirm
// button of a Forget confirmation that names it. Whenever the answer is not
// unique the rule refuses with a short reason and the person is guided.
//
// Texts are UTF-8. Titles are trimmed of spaces and tabs (not line breaks),
// lower-cased in the root locale, measured in user-perceived characters and
// compared under canonical equivalence (NFC).
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orlen {

struct BluetoothPaneTarget {
    struct Row {
        std::string title;
        std::vector<std::string> buttons;
        bool operator==(const Row&) const = default;
    };

    // Press the button titled `button` in row `row` (zero-based index into
    // the rows the decision came from; -1 for a confirmation dialog).
    struct Press {
        int row = 0;
        std::string button;
        bool operator==(const Press&) const = default;
    };
    // Press nothing; `reason` is a short lower-case phrase for the log.
    struct Guided {
        std::string reason;
        bool operator==(const Guided&) const = default;
    };
    using Decision = std::variant<Press, Guided>;

    // The lower-cased generic titles of a device without a name.
    static const std::set<std::string>& unnamedTitles();
    // The lower-case words that name some other kind of device.
    static const std::vector<std::string>& nonRemoteWords();

    // A bare Bluetooth address, a Siri/Apple TV remote, "remote", or a
    // generic unnamed title that is not some other kind of device.
    static bool looksLikeRemote(std::string_view title);

    static Decision connect(const std::vector<Row>& rows, const std::vector<std::string>& presentAtStart,
                            std::string_view connectLabel);
    static Decision forget(const std::vector<Row>& rows, const std::vector<std::string>& names,
                           std::string_view forgetLabel);
    static Decision confirmForget(std::string_view dialogText, const std::vector<std::string>& names,
                                  std::string_view confirmLabel, const std::vector<std::string>& dialogButtons);

    // Whether a new device says it is an Apple remote: Apple's company id
    // 0x004C among its manufacturer data, or a modalias ("bluetooth:v004Cp0315…",
    // "usb:v05ACp0266…") naming an Apple vendor and one of the remote
    // products. A title alone never decides that a device may be paired.
    static bool identifiesAsAppleRemote(const std::vector<int>& manufacturerCompanies, std::string_view modalias);
    static constexpr const char* notAppleReason = "the new device does not say it is an Apple remote, so Orlen will not connect it";

    // Shared text helpers of the pane rules.
    static std::string trimmed(std::string_view title);
    static bool sameText(std::string_view a, std::string_view b);
    static bool containsText(const std::vector<std::string>& set, std::string_view text);
};

}  // namespace orlen
