#pragma once
// How the control server secures its connections: TLS with this machine's
// identity (a self-signed P-256 certificate phones pin by fingerprint).
#include <memory>
#include <optional>
#include <string>

#include <openssl/ssl.h>

#include "ControlIdentity/IdentityStore.hpp"

namespace orlen {

// The settings a listener is created with.
struct ListenerParameters {
    // The server-side TLS context; empty for plain TCP.
    std::shared_ptr<SSL_CTX> tls;
    // Rebinding a port left in TIME_WAIT is allowed.
    bool allowLocalEndpointReuse = true;
};

class TLSProvider {
public:
    virtual ~TLSProvider() = default;
    // The lower-case hex SHA-256 of the certificate's DER; absent without one.
    virtual std::optional<std::string> certFingerprint() const = 0;
    virtual ListenerParameters listenerParameters() const = 0;
};

class ControlTLS final : public TLSProvider {
public:
    static ControlTLS identity(std::shared_ptr<const TLSIdentity> identity);

    // TLS 1.2 and later with the identity's key and certificate; session
    // tickets let a phone that connects for every command resume. Throws
    // std::runtime_error when OpenSSL refuses the identity.
    ListenerParameters listenerParameters() const override;
    std::optional<std::string> certFingerprint() const override;

private:
    explicit ControlTLS(std::shared_ptr<const TLSIdentity> identity) : identity_(std::move(identity)) {}
    std::shared_ptr<const TLSIdentity> identity_;
};

}  // namespace orlen
