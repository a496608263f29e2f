#pragma once
// Owning handles for the OpenSSL objects the identity code keeps.
#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace orlen::ossl {

struct PKeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
struct X509Free { void operator()(::X509* p) const { X509_free(p); } };
struct PKeyCtxFree { void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); } };
struct MDCtxFree { void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); } };
struct PKCS12Free { void operator()(PKCS12* p) const { PKCS12_free(p); } };
struct BNFree { void operator()(BIGNUM* p) const { BN_free(p); } };

using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using Cert = std::unique_ptr<::X509, X509Free>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;
using MDCtx = std::unique_ptr<EVP_MD_CTX, MDCtxFree>;
using P12 = std::unique_ptr<PKCS12, PKCS12Free>;
using BN = std::unique_ptr<BIGNUM, BNFree>;

// The first queued OpenSSL error as text ("nil" when none), clearing the queue.
inline std::string lastError() {
    unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "nil";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

}  // namespace orlen::ossl
