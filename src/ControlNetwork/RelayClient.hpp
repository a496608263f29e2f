#pragma once
// The phone's end of the relay (libcurl): one sealed control request posted to
// the pairing's room on the relay, and the computer's sealed reply opened
// against exactly that request. The project's own phone-side tools use it;
// the player never does. Synchronous; several exchanges may run at once.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Core/Bytes.hpp"
#include "MediaControl/RelayError.hpp"

namespace orlen {

class HttpClient;

// No HTTP answer at all: no network, time-out, an untrusted certificate.
class RelayTransportError : public std::runtime_error {
public:
    explicit RelayTransportError(const std::string& what) : std::runtime_error(what) {}
};

class RelayClient {
public:
    struct Result {
        int status = 0;     // the computer's status inside the sealed reply
        std::string body;
    };

    // `base` is the relay's "https://host[:port]"; `timeout` bounds each
    // exchange (at most 60 s apply); `extraCAFile` is trusted beside the
    // system's authorities.
    RelayClient(std::string base, Bytes key, double timeout = 60,
                std::optional<std::filesystem::path> extraCAFile = std::nullopt);
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    std::string room() const;

    // Seals and posts the request (or `sealOverride` as it stands) and opens
    // the reply with `replyKey` when given, else the pairing's key. Throws
    // RelayError (relay status, unopenable, malformed), RelayTransportError,
    // or std::invalid_argument when the request cannot be written.
    Result exchange(const std::string& method, const std::string& path,
                    const std::map<std::string, std::string>& headers, const std::string& body,
                    const std::optional<Bytes>& sealOverride = std::nullopt,
                    const std::optional<Bytes>& replyKey = std::nullopt) const;

private:
    std::string base_;
    Bytes key_;
    double timeout_;
    std::unique_ptr<HttpClient> http_;
};

}  // namespace orlen
