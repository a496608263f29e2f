#include "Core/KeyDerivation.hpp"

#include <cstdlib>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

namespace orlen {
namespace {

struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

// OpenSSL refuses a null pointer even for a zero length.
std::uint8_t* pointerOf(ByteView v, std::uint8_t& none) {
    return v.empty() ? &none : const_cast<std::uint8_t*>(v.data());
}

// Runs the named KDF with the parameters; a refusal means OpenSSL itself is
// broken, and no caller can go on without its key.
Bytes derive(const char* name, const OSSL_PARAM* params, std::size_t length) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, name, nullptr));
    if (!kdf) std::abort();
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) std::abort();
    Bytes key(length);
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) std::abort();
    return key;
}

}  // namespace

Bytes KeyDerivation::hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length) {
    std::uint8_t none = 0;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, pointerOf(ikm, none), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, pointerOf(salt, none), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, pointerOf(info, none), info.size()),
        OSSL_PARAM_construct_end(),
    };
    return derive("HKDF", params, length);
}

Bytes KeyDerivation::pbkdf2Sha256(ByteView password, ByteView salt, std::uint32_t rounds, std::size_t length) {
    std::uint8_t none = 0;
    char digest[] = "SHA256";
    std::uint64_t iterations = rounds;
    // 1: without SP 800-132's lower limits (a 128-bit salt, 1000 rounds),
    // which a provider may otherwise hold to; the formats fix their own.
    int unchecked = 1;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, pointerOf(password, none), password.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, pointerOf(salt, none), salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iterations),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &unchecked),
        OSSL_PARAM_construct_end(),
    };
    return derive("PBKDF2", params, length);
}

}  // namespace orlen
