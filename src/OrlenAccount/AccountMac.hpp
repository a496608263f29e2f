#pragma once
// One computer in the household document "orlen-player-macs": where its
// control server listens, whether it speaks TLS, its certificate fingerprint
// and its account pairing secret. Compared field by field; keyed by
// `installationId`. The JSON members keep the document's names ("fingerprint"
// is left out when absent and may be missing on reading; members not named
// here are ignored).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Core/Bytes.hpp"

namespace orlen {

struct AccountMac {
    std::string installationId;
    std::string name;
    std::vector<std::string> hosts;
    std::int64_t port = 0;
    bool tls = true;
    std::optional<std::string> fingerprint;
    // base64url without padding
    std::string secret;
    // milliseconds since 1970
    std::int64_t updatedAt = 0;

    const std::string& id() const { return installationId; }
    // "https://host:port" (http without TLS) for each host in order, the host
    // as it stands; a text that does not make an address is skipped.
    std::vector<std::string> controlURLs() const;
    // `secret` as bytes; none when it is not base64url.
    std::optional<Bytes> secretData() const;

    nlohmann::json toJSON() const;
    // None when a required member is missing or of the wrong kind.
    static std::optional<AccountMac> fromJSON(const nlohmann::json& value);

    bool operator==(const AccountMac&) const = default;
};

}  // namespace orlen
