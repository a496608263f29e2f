#include "MediaControl/ControlBytes.hpp"

#include "Core/Base64.hpp"
#include "Core/Hex.hpp"
#include "Core/KeyDerivation.hpp"
#include "Core/Sha256.hpp"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace orlen {
namespace {

struct MacCtxFree {
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// One HMAC-SHA256 context per thread with its digest already set; each call
// only re-keys it.
EVP_MAC_CTX* hmacContext() {
    static EVP_MAC* mac = [] {
        EVP_MAC* m = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (!m) std::abort();
        return m;
    }();
    thread_local std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx = [] {
        std::unique_ptr<EVP_MAC_CTX, MacCtxFree> c(EVP_MAC_CTX_new(mac));
        char digest[] = "SHA256";
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
        if (!c || !EVP_MAC_CTX_set_params(c.get(), params)) std::abort();
        return c;
    }();
    return ctx.get();
}

}  // namespace

SHA256Digest SHA256Digest::of(ByteView data) { return {Sha256::of(data)}; }

std::string SHA256Digest::hexString() const { return Hex::encode(bytes); }

Bytes ControlBytes::random(std::size_t count) { return randomBytes(count); }

std::string ControlBytes::base64Encoded(ByteView data) { return Base64::encode(data); }
std::string ControlBytes::base64URLEncoded(ByteView data) { return Base64::encodeURL(data); }
std::optional<Bytes> ControlBytes::fromBase64URL(std::string_view text) { return Base64::decodeURL(text); }
std::optional<Bytes> ControlBytes::fromBase64(std::string_view text) { return Base64::decode(text); }

std::string ControlBytes::hex(ByteView data) { return Hex::encode(data); }

Bytes ControlBytes::hkdfSha256(ByteView ikm, ByteView salt, ByteView info, std::size_t length) {
    return KeyDerivation::hkdfSha256(ikm, salt, info, length);
}

std::array<std::uint8_t, 32> ControlBytes::hmacSha256(ByteView key, ByteView data) {
    std::array<std::uint8_t, 32> out{};
    EVP_MAC_CTX* ctx = hmacContext();
    // An empty key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const std::uint8_t none = 0;
    size_t len = 0;
    if (!EVP_MAC_init(ctx, key.empty() ? &none : key.data(), key.size(), nullptr) ||
        !EVP_MAC_update(ctx, data.data(), data.size()) || !EVP_MAC_final(ctx, out.data(), &len, out.size()) ||
        len != out.size())
        std::abort();
    return out;
}

bool ControlBytes::isValidHmacSha256(ByteView code, ByteView key, ByteView data) {
    auto expected = hmacSha256(key, data);
    if (code.size() != expected.size()) return false;
    return CRYPTO_memcmp(code.data(), expected.data(), expected.size()) == 0;
}

}  // namespace orlen
