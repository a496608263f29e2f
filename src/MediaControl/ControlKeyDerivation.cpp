#include "MediaControl/ControlKeyDerivation.hpp"

#include <cstdlib>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include "MediaControl/ControlProtocolLabels.hpp"

namespace orlen {
namespace {

struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

Bytes proofInput(ByteView serverNonce) {
    Bytes input = toBytes(ControlProtocolLabels::proofLabel);
    input.insert(input.end(), serverNonce.begin(), serverNonce.end());
    return input;
}

}  // namespace

ByteView ControlKeyDerivation::info() { return asBytes(ControlProtocolLabels::keyDerivationInfo); }

Bytes ControlKeyDerivation::derive(std::string_view code, ByteView clientNonce, ByteView serverNonce) {
    Bytes salt(clientNonce.begin(), clientNonce.end());
    salt.insert(salt.end(), serverNonce.begin(), serverNonce.end());
    Bytes ikm = toBytes(code);

    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    if (!kdf) std::abort();
    std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
    if (!ctx) std::abort();
    // OpenSSL refuses a null pointer even for zero lengths.
    static std::uint8_t none = 0;
    char digest[] = "SHA256";
    Bytes infoBytes(info().begin(), info().end());
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.empty() ? &none : ikm.data(), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.empty() ? &none : salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, infoBytes.data(), infoBytes.size()),
        OSSL_PARAM_construct_end(),
    };
    Bytes key(32);
    if (EVP_KDF_derive(ctx.get(), key.data(), key.size(), params) != 1) std::abort();
    return key;
}

Bytes ControlKeyDerivation::confirmProof(ByteView key, ByteView serverNonce) {
    auto mac = ControlBytes::hmacSha256(key, proofInput(serverNonce));
    return {mac.begin(), mac.end()};
}

bool ControlKeyDerivation::isValidProof(ByteView proof, ByteView key, ByteView serverNonce) {
    return ControlBytes::isValidHmacSha256(proof, key, proofInput(serverNonce));
}

}  // namespace orlen
