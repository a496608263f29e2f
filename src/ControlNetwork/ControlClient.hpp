#pragma once
// The phone's end of the control protocol (libcurl): pairing with the
// six-digit or account code, pinning this machine's certificate by
// fingerprint, and signed commands and state reads over the local network,
// with the relay as fallback or, for a while after the local network went
// silent, as first choice. The project's own test clients and the control
// server's benchmarks drive the server through it. Calls are synchronous and
// may come from several threads.
// Not Platform's HttpClient: that one trusts only the system's authorities and sends headers as given, while this
// one trusts a self-signed certificate by its pinned fingerprint and signs each request once its connection is up.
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

class RelayClient;

// The route a request took, written "local network" or "relay".
enum class ControlRoute { lan, relay };
std::string_view routeText(ControlRoute route);
std::optional<ControlRoute> routeNamed(std::string_view text);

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
    enum class Kind {
        certificateMismatch,
        unreachable,
        macDidNotPresentFingerprint,
        notPaired,
        malformedResponse,
        transport,
    };
    static ControlClientError certificateMismatch(std::string expected, std::string presented);
    // Neither route reached the machine: the local failure in words and the
    // relay's error code ("no_code" for a refusal without one; none when the
    // relay itself could not be reached).
    static ControlClientError unreachable(std::string lan, std::optional<std::string> relayCode);
    // A libcurl failure: its code and, when the certificate check refused for
    // another reason than the pin, `cancelled`.
    static ControlClientError transportFailure(int curlCode, bool cancelled, std::string detail);
    static ControlClientError of(Kind kind, std::string detail = {});

    Kind kind;
    std::string expected;   // certificateMismatch: the pinned (or announced) fingerprint
    std::string presented;  // certificateMismatch: what the server presented
    std::string lan;        // unreachable
    std::optional<std::string> relayCode;  // unreachable
    int curlCode = 0;       // transport
    bool cancelled = false; // transport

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
    // A handshake refused for another reason than the pin (no certificate).
    void refuse();
    // The last refusal (expected, presented), cleared by taking it.
    std::optional<std::pair<std::string, std::string>> takeMismatch();
    // Whether a refusal other than a mismatch happened, cleared by taking it.
    bool takeCancelled();

private:
    mutable std::mutex lock_;
    std::optional<std::string> pinned_;
    std::optional<std::string> lastSeen_;
    std::optional<std::pair<std::string, std::string>> mismatch_;
    bool cancelled_ = false;
};

class ControlClient {
public:
    struct Result {
        int status = 0;
        std::string body;
    };
    using Headers = std::map<std::string, std::string>;

    // Seconds the relay goes first after the local network failed.
    static constexpr double relayFirstWindow = 120;
    // The time-out of a local attempt while a relay exists.
    static constexpr double lanTimeoutWithRelay = 8;
    // The longest wait for further data on a local connection.
    static constexpr long dataWaitSeconds = 10;
    static constexpr const char* lostReplyNote = "the local network may have delivered this press before its reply was lost";
    static constexpr const char* deliveredNote = "delivered over the local network before its reply was lost";

    // Overrides of a signed request, for checks of the machine's verification.
    struct SignedOverrides {
        std::optional<std::string> device;
        std::optional<Bytes> key;
        std::optional<std::int64_t> timestamp;
        std::optional<std::string> nonce;
        std::optional<std::string> signature;
        Headers extra;  // set last, replacing headers of the same name
    };

    // `base` is the machine's control endpoint ("https://127.0.0.1:52100");
    // `relay`, when given, is this pairing's relay client; `now` gives the
    // wall-clock seconds for signatures and the relay-first window;
    // `lanTimeout` is the time-out of a local attempt while a relay exists.
    ControlClient(std::string base, std::string deviceId, std::string deviceName, std::optional<Bytes> key,
                  std::optional<std::string> pinnedFingerprint, std::shared_ptr<const RelayClient> relay,
                  RequestSigner::Now now, double lanTimeout = lanTimeoutWithRelay);

    const std::string& base() const { return base_; }
    const std::string& deviceId() const { return deviceId_; }
    const std::string& deviceName() const { return deviceName_; }
    const std::shared_ptr<const RelayClient>& relay() const { return relay_; }
    std::optional<Bytes> key() const;
    bool isPaired() const { return key().has_value(); }
    // SHA-256 of the key, 64 lower-case hex digits (as this machine logs it).
    std::optional<std::string> keyHash() const;
    std::optional<std::string> pinnedFingerprint() const { return pinning_->pinned(); }
    std::optional<std::string> lastSeenFingerprint() const { return pinning_->lastSeen(); }
    std::optional<std::string> attemptTag() const;
    void setAttemptTag(std::optional<std::string> tag);
    // The headers of the last request this client wrote, by either route:
    // the signed ones as they went out (overrides included), the content
    // type and the attempt tag. A local request that failed before it was
    // written shows its fixed headers alone; the signed ones are made only
    // once its connection is up.
    Headers lastSentHeaders() const;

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

    // A request over the local network only, signed with the pairing key
    // (or the override) over `path` exactly as sent, just before it is
    // written (after the connection is made); the signature is always made
    // over the values used, then the overrides replace headers by name. A 401
    // answer writes the refusal line. Routing state is left alone. Throws
    // ControlClientError(notPaired) without a key.
    Result signedRequest(const std::string& method, const std::string& path, std::string_view body,
                         const SignedOverrides& overrides) const;
    Result signedRequest(const std::string& method, const std::string& path, std::string_view body,
                         const Headers& extra = {}, std::optional<std::int64_t> timestampOverride = std::nullopt,
                         std::optional<std::string> nonceOverride = std::nullopt) const;

    // One signed request (one header set for every attempt) by the local
    // network or the relay, whichever the routing state chooses; every
    // status is an answer. Throws notPaired, unreachable, or the failure of
    // the route that failed otherwise.
    Result routed(const std::string& method, const std::string& path, std::string_view body);
    // POST "/control/v1" and GET "/control/v1/state", routed, the answer
    // decoded. Throws ControlHTTPError for a refusal.
    ControlState send(const ControlRequest::Command& command);
    ControlState state();

    std::optional<ControlRoute> lastRoute() const;
    std::optional<std::string> lastRouteNote() const;
    bool prefersRelay() const;
    // The machine was just seen on the local network: it goes first again.
    void lanSeen();

    static ControlHTTPError httpError(int status, std::string_view body);
    static bool isLANUnreachable(const std::exception& failure);
    static bool isRelayUnreachable(const std::exception& failure);
    static std::optional<std::string> relayCode(const std::exception& failure);

private:
    // The signed headers of one routed call, made on first use.
    struct SignedOnce {
        std::function<Headers()> make{};
        std::mutex lock{};
        std::optional<Headers> made{};
        Headers get();
    };

    ControlState decoded(const Result& result) const;
    Result local(const std::string& method, const std::string& path, std::string_view body, SignedOnce& signedHeaders,
                 std::optional<double> timeout) const;
    Result viaRelay(const std::string& method, const std::string& path, std::string_view body,
                    const Headers& signedHeaders, bool after);
    void noteRefusal(const std::string& method, const std::string& path, std::string_view body,
                     const Headers& sent) const;
    void setRoute(ControlRoute route, std::optional<std::string> note);
    // raw(), with `late` headers made once the connection (and its TLS
    // handshake) is up, right before the request is written: a signature
    // made then is never stale for having waited on a busy listener.
    Result transfer(const std::string& method, const std::string& path, std::string_view body, const Headers& headers,
                std::optional<double> timeoutSeconds, std::function<Headers()> late) const;
    void noteSent(Headers headers) const;

    std::string base_;
    std::string deviceId_;
    std::string deviceName_;
    RequestSigner::Now now_;
    std::shared_ptr<const RelayClient> relay_;
    double lanTimeout_;
    std::shared_ptr<PinningDelegate> pinning_;
    mutable std::mutex lock_;
    std::optional<Bytes> key_;
    std::optional<double> relayFirstUntil_;
    std::optional<ControlRoute> lastRoute_;
    std::optional<std::string> lastRouteNote_;
    std::optional<std::string> attemptTag_;
    mutable Headers lastSent_;
};

}  // namespace orlen
