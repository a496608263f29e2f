#pragma once
// The household document "orlen-player-macs": {"v": 1, "macs": {installation
// id: entry}}. Both members are required on reading.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "OrlenAccount/AccountMac.hpp"

namespace orlen {

struct AccountMacsDocument {
    std::int64_t v = 1;
    std::map<std::string, AccountMac> macs;

    // Compact JSON; none when it cannot be written (a text that is not UTF-8).
    std::optional<std::string> encoded() const;
    // None when the text is not such a document.
    static std::optional<AccountMacsDocument> decode(std::string_view text);

    bool operator==(const AccountMacsDocument&) const = default;
};

}  // namespace orlen
