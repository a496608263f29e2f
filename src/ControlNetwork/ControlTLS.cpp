#include "ControlNetwork/ControlTLS.hpp"

#include <stdexcept>

#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include "MediaControl/ControlBytes.hpp"

namespace orlen {
namespace {

std::runtime_error tlsFailure(const char* what) {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    char text[256] = "no detail";
    if (e != 0) ERR_error_string_n(e, text, sizeof text);
    return std::runtime_error(std::string("control TLS: ") + what + ": " + text);
}

// A server context in `library` (null: OpenSSL's default) with `key` and
// `cert`, which belong to it.
std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> serverContext(OSSL_LIB_CTX* library, EVP_PKEY* key, X509* cert) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> owned(SSL_CTX_new_ex(library, nullptr, TLS_server_method()),
                                                             SSL_CTX_free);
    SSL_CTX* ctx = owned.get();
    if (!ctx) throw tlsFailure("no context");
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // TLS 1.3: the same three suites as OpenSSL's default, with AES-128-GCM
    // (which every TLS 1.3 peer speaks) first: its SHA-256 key schedule costs
    // less per handshake than SHA-384's, most of all where the processor
    // computes SHA-256 itself.
    if (SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256") != 1)
        throw tlsFailure("cipher suites refused");
    // TLS 1.2: forward-secret AEAD suites alone (Mozilla's intermediate
    // profile). The CBC suites' MAC-then-encrypt records are open to padding
    // timing (Lucky Thirteen), and every client of this server, the phones'
    // and our own, speaks AES-GCM.
    if (SSL_CTX_set_cipher_list(ctx,
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1)
        throw tlsFailure("TLS 1.2 cipher suites refused");
    // The key exchange's groups, X25519 first, as a phone offers them: the
    // server's own choice under TLS 1.2 (and after a TLS 1.3 retry), which
    // would otherwise follow this machine's OpenSSL configuration, where
    // P-384 can come first at several times X25519's cost a handshake.
    if (SSL_CTX_set1_groups_list(ctx, "X25519:P-256:P-384:P-521") != 1) throw tlsFailure("groups refused");
    if (SSL_CTX_use_certificate(ctx, cert) != 1) throw tlsFailure("certificate refused");
    if (SSL_CTX_use_PrivateKey(ctx, key) != 1) throw tlsFailure("key refused");
    if (SSL_CTX_check_private_key(ctx) != 1) throw tlsFailure("key does not match the certificate");
    // The certificate is self-signed and goes alone: no chain for OpenSSL to
    // build anew from the trust store at every handshake.
    SSL_CTX_set_mode(ctx, SSL_MODE_NO_AUTO_CHAIN);
    // Resumption: stateless tickets (keys drawn at random per context) and a
    // server-side cache for TLS 1.2 clients that resume by session id.
    static const unsigned char sessionContext[] = "orlen-control";
    SSL_CTX_set_session_id_context(ctx, sessionContext, sizeof sessionContext - 1);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_SERVER);
    SSL_CTX_set_num_tickets(ctx, 1);
    // The connection owns its socket: read what has arrived in one call
    // rather than a record header and then its body.
    SSL_CTX_set_read_ahead(ctx, 1);
    return owned;
}

// A context like serverContext(nullptr, ...)'s in a library context of its
// own, with its own copies of the identity's key and certificate (a key
// made in one library context is translated for another's at each use).
std::shared_ptr<SSL_CTX> threadServerContext(const TLSIdentity& identity) {
    auto library = std::make_shared<TLSLibraryContext>();
    unsigned char* der = nullptr;
    const int length = i2d_PrivateKey(identity.key.get(), &der);
    if (length <= 0 || !der) throw tlsFailure("key not encoded");
    const unsigned char* keyBytes = der;
    ossl::PKey key(d2i_PrivateKey_ex(EVP_PKEY_get_base_id(identity.key.get()), nullptr, &keyBytes, length,
                                     library->get(), nullptr));
    OPENSSL_clear_free(der, static_cast<std::size_t>(length));
    // Read into a certificate of the library context (a failed read frees it).
    X509* reading = X509_new_ex(library->get(), nullptr);
    const unsigned char* certBytes = identity.certDER.data();
    ossl::Cert cert(reading ? d2i_X509(&reading, &certBytes, static_cast<long>(identity.certDER.size())) : nullptr);
    if (!key || !cert) throw tlsFailure("identity not read into the library context");
    auto made = serverContext(library->get(), key.get(), cert.get());
    // The library context goes once its server context has: every
    // connection made with it holds the context (ControlTLS::moveTo's
    // caller keeps it as long).
    return std::shared_ptr<SSL_CTX>(made.release(), [library = std::move(library)](SSL_CTX* ctx) { SSL_CTX_free(ctx); });
}

}  // namespace

TLSLibraryContext::TLSLibraryContext()
    : library_(OSSL_LIB_CTX_new()), provider_(library_ ? OSSL_PROVIDER_load(library_, "default") : nullptr) {
    if (!provider_) {
        OSSL_LIB_CTX_free(library_);
        throw tlsFailure("no library context");
    }
}

TLSLibraryContext::~TLSLibraryContext() {
    OSSL_PROVIDER_unload(provider_);
    OSSL_LIB_CTX_free(library_);
}

ControlTLS ControlTLS::identity(std::shared_ptr<const TLSIdentity> identity) { return ControlTLS(std::move(identity)); }

std::optional<std::string> ControlTLS::certFingerprint() const {
    if (!identity_ || !identity_->cert) return std::nullopt;
    unsigned char* der = nullptr;
    int length = i2d_X509(identity_->cert.get(), &der);
    if (length <= 0 || !der) return std::nullopt;
    std::string hex = SHA256Digest::of(ByteView(der, static_cast<std::size_t>(length))).hexString();
    OPENSSL_free(der);
    return hex;
}

ListenerParameters ControlTLS::listenerParameters() const {
    ListenerParameters parameters;
    if (!identity_) return parameters;
    parameters.tls = serverContext(nullptr, identity_->key.get(), identity_->cert.get());
    parameters.threadContext = [identity = identity_] { return threadServerContext(*identity); };
    return parameters;
}

bool ControlTLS::moveTo(SSL* ssl, SSL_CTX* own) { return SSL_set_SSL_CTX(ssl, own) == own; }

}  // namespace orlen
