#pragma once
// The phone's end of the control protocol over the local network (libcurl):
// pairing with the six-digit or account code, pinning this machine's
// certificate by fingerprint, and signed commands and state reads. The
// project's own test client and the control server's benchmarks drive the
// server through it. Calls are synchronous and may come from several threads.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlRequest.hpp"
#include "MediaControl/ControlState.hpp"
#include "MediaControl/PairingMessages.hpp"
#include "MediaControl/RequestSigner.hpp"

namespace orlen {

// A reply that is not 200: its status and the machine's error code, when the
// body carried one.
class ControlHTTPError : public std::runtime_error {
public:
    ControlHTTPError(int status, std::optional<std::string> code);
    int status;
    std::optional<std::string> code;
};

class ControlClientError : public std::runtime_error {
public:
    enum class Kind { certificateMismatch, macDidNotPresentFingerprint, notPaired, malformedResponse, transport };
    static ControlClientError certificateMismatch(std::string expected, std::string presented);
    static ControlClientError of(Kind kind, std::string detail = {});

    Kind kind;
    std::string expected;   // certificateMismatch: the pinned (or announced) fingerprint
    std::string presented;  // certificateMismatch: what the server presented

private:
    ControlClientError(Kind kind, std::string text) : std::runtime_error(std::move(text)), kind(kind) {}
};

// The certificate check of every new TLS connection: the leaf's fingerprint
// is recorded and, while a pin is set, must equal it (any letter case). The
// system's chain validation is not consulted: the machine's certificate is
// self-signed and trusted by its pin alone.
class PinningDelegate {
public:
    explicit PinningDelegate(std::optional<std::string> pinned) : pinned_(std::move(pinned)) {}

    std::optional<std::string> pinned() const;
    void pin(std::string fingerprint);
    std::optional<std::string> lastSeen() const;
    // Called during the handshake; false refuses the connection.
    bool check(const std::string& presented);
    // The last refusal (expected, presented), cleared by taking it.
    std::optional<std::pair<std::string, std::string>> takeMismatch();

private:
    mutable std::mutex lock_;
    std::optional<std::string> pinned_;
    std::optional<std::string> lastSeen_;
    std::optional<std::pair<std::string, std::string>> mismatch_;
};

class ControlClient {
public:
    struct Result {
        int status = 0;
        std::string body;
    };
    using Headers = std::map<std::string, std::string>;

    // `base` is the machine's control endpoint ("https://127.0.0.1:52100").
    ControlClient(std::string base, std::string deviceId, std::string deviceName, std::optional<Bytes> key,
                  std::optional<std::string> pinnedFingerprint, RequestSigner::Now now = {});

    const std::string& base() const { return base_; }
    const std::string& deviceId() const { return deviceId_; }
    std::optional<Bytes> key() const;
    bool isPaired() const { return key().has_value(); }
    // SHA-256 of the key, 64 lower-case hex digits (as this machine logs it).
    std::optional<std::string> keyHash() const;
    std::optional<std::string> pinnedFingerprint() const { return pinning_->pinned(); }
    std::optional<std::string> lastSeenFingerprint() const { return pinning_->lastSeen(); }
    std::optional<std::string> attemptTag() const;
    void setAttemptTag(std::optional<std::string> tag);

    // One request as given: "Content-Type: application/json", the attempt tag
    // and then `headers` (replacing the defaults by name); the body is sent
    // unless the method is exactly "GET". Every status is a result. Throws
    // ControlClientError (certificateMismatch, transport, malformedResponse).
    Result raw(const std::string& method, const std::string& path, std::string_view body, const Headers& headers = {},
               std::optional<double> timeoutSeconds = std::nullopt) const;

    // Pairs (code mode, or mode "account" with the account code) and keeps
    // the key; over HTTPS the announced fingerprint must be the presented one
    // and becomes the pin. Throws ControlHTTPError or ControlClientError.
    PairConfirmResponse pair(const std::string& code, std::optional<std::string> mode = std::nullopt);
    // Sends a confirm message again unchanged and returns what came back.
    Result replayConfirm(const PairConfirmRequest& request) const;

    // A request signed with the pairing key over `path` exactly as sent,
    // signed just before it is written (after the connection is made).
    // `extra` headers replace the signed ones by name. Throws
    // ControlClientError(notPaired) without a key.
    Result signedRequest(const std::string& method, const std::string& path, std::string_view body,
                         const Headers& extra = {}, std::optional<std::int64_t> timestampOverride = std::nullopt,
                         std::optional<std::string> nonceOverride = std::nullopt) const;
    // POST "/control/v1" and GET "/control/v1/state", the answer decoded.
    // Throws ControlHTTPError for a refusal.
    ControlState send(const ControlRequest::Command& command) const;
    ControlState state() const;

    static ControlHTTPError httpError(int status, std::string_view body);

private:
    ControlState decoded(const Result& result) const;
    // raw(), with `late` headers made once the connection (and its TLS
    // handshake) is up, right before the request is written: a signature
    // made then is never stale for having waited on a busy listener.
    Result transfer(const std::string& method, const std::string& path, std::string_view body, const Headers& headers,
                std::optional<double> timeoutSeconds, std::function<Headers()> late) const;

    std::string base_;
    std::string deviceId_;
    std::string deviceName_;
    RequestSigner::Now now_;
    std::shared_ptr<PinningDelegate> pinning_;
    mutable std::mutex lock_;
    std::optional<Bytes> key_;
    std::optional<std::string> attemptTag_;
};

}  // namespace orlen
