#pragma once
// How the control server secures its connections: TLS with this machine's
// identity (a self-signed P-256 certificate phones pin by fingerprint).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <openssl/ssl.h>

#include "ControlIdentity/IdentityStore.hpp"

namespace orlen {

// An OpenSSL library context of its own with the default provider loaded in
// it, for a thread that handshakes apart from the others (see
// ListenerParameters::threadContext). The provider is unloaded before the
// context is freed: freeing the context alone leaves the provider's own
// record (its name and parameters) behind. OpenSSL keeps each thread's own
// state (its random generator) per library context until the thread ends:
// a context must outlive every thread that worked in it. Throws
// std::runtime_error when OpenSSL cannot make one.
class TLSLibraryContext {
public:
    TLSLibraryContext();
    ~TLSLibraryContext();
    TLSLibraryContext(const TLSLibraryContext&) = delete;
    TLSLibraryContext& operator=(const TLSLibraryContext&) = delete;
    OSSL_LIB_CTX* get() const { return library_; }

private:
    OSSL_LIB_CTX* library_;
    OSSL_PROVIDER* provider_;
};

// The settings a listener is created with.
struct ListenerParameters {
    // The server-side TLS context; empty for plain TCP. It keeps the
    // sessions: the cache and the keys of the tickets every connection
    // issues and takes, whichever context it handshakes with.
    std::shared_ptr<SSL_CTX> tls;
    // A context for one more thread that handshakes beside `tls`'s: the same
    // settings, certificate and key, in an OpenSSL library context of its
    // own. OpenSSL 3 looks up every algorithm of a handshake in its library
    // context's tables, under their locks, and counts references on the key
    // it signs with; threads that share them pass those locks' and counts'
    // memory between their cores at every look-up, which cost each
    // handshake some 15 us on two threads. A connection of that thread is
    // made with `tls` and then set to this context (see ControlTLS::moveTo),
    // so its sessions are `tls`'s. Each context serves the identity the
    // provider serves for its life. Empty for plain TCP.
    std::function<std::shared_ptr<SSL_CTX>()> threadContext;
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

    // Sets `ssl`, made with a listener's `tls`, to handshake with `own`
    // (made by its threadContext), its sessions still those of `tls`;
    // false when OpenSSL refused.
    static bool moveTo(SSL* ssl, SSL_CTX* own);

private:
    explicit ControlTLS(std::shared_ptr<const TLSIdentity> identity) : identity_(std::move(identity)) {}
    std::shared_ptr<const TLSIdentity> identity_;
};

}  // namespace orlen
