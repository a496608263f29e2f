#pragma once
// The receiving side of signed control requests (see ControlSignature.hpp for
// the signed text). One verifier serves one control server; verify() may run
// on any thread, for several requests at once.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/NonceCache.hpp"
#include "MediaControl/PairingStore.hpp"

namespace orlen {

class RequestVerifier {
public:
    // Seconds since 1970-01-01 UTC; must be callable from any thread.
    using Now = std::function<double()>;
    using Headers = std::map<std::string, std::string>;
    // Whether `signature` (decoded from "X-Orlen-Sig") proves the sender holds
    // `key` for the signed text `signing` (ControlSignature::signingString of
    // the request). Must be callable from any thread.
    using SignatureRule = std::function<bool(ByteView signature, ByteView key, std::string_view signing)>;

    // The rule every verifier uses unless built with another: `signature` is
    // exactly HMAC-SHA256(key, signing), compared in constant time.
    static bool isValidHmacSha256Signature(ByteView signature, ByteView key, std::string_view signing);

    // Reads the clock once: requests signed before floor(now) - 1 are refused
    // for the verifier's whole life, so nothing recorded before a restart can
    // be replayed after it. The nonce record keeps ControlLimits::
    // maxNoncesPerDevice nonces per device for `replayWindow` seconds and
    // never forgets one younger than twice `window`. `signatureRule` decides
    // the signature step; left empty it is isValidHmacSha256Signature, the
    // only rule the application uses (tests pass deliberately wrong ones).
    // The application's windows are ControlLimits::timestampWindow and
    // ControlLimits::replayWindow; `now` is required.
    RequestVerifier(std::shared_ptr<const PairingStore> store, double window, double replayWindow, Now now,
                    SignatureRule signatureRule = {});

    // `method` as received, `path` the request target exactly as on the request
    // line (query included), `headers` by lower-cased name (looked up without
    // regard to case), `body` the body bytes. Returns the sender's pairing or
    // throws a ControlError after writing one "refused <method> <path>: ..."
    // line through ControlLog. Checks, first failure wins: browser origin,
    // body size, the four signed headers, known device, clock window, not
    // before start, signature form, signature, replay. Only an accepted
    // request's nonce is recorded.
    Pairing verify(std::string_view method, std::string_view path, const Headers& headers,
                   std::string_view body);

    double window() const { return window_; }
    double notBefore() const { return notBefore_; }
    const NonceCache& nonces() const { return nonces_; }

    // The value of an "X-Orlen-Ts" header: an optional "+" or "-" then decimal
    // digits only, within the 64-bit range.
    static std::optional<std::int64_t> parseTimestamp(std::string_view text);

private:
    std::shared_ptr<const PairingStore> store_;
    NonceCache nonces_;
    double window_;
    Now now_;
    SignatureRule signatureRule_;
    double notBefore_;
};

}  // namespace orlen
