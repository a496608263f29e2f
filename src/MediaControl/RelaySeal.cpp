#include "MediaControl/RelaySeal.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlProtocolLabels.hpp"
#include "MediaControl/RelayKeys.hpp"

namespace orlen {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx cipherContext(ByteView key, ByteView nonce, bool encrypt) {
    if (key.size() != 32) throw std::invalid_argument("a relay seal key is 32 bytes");
    if (nonce.size() != RelaySeal::nonceBytes) throw std::invalid_argument("a relay nonce is 12 bytes");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
        EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("the ChaCha20-Poly1305 cipher could not be set up");
    return ctx;
}

bool addAAD(EVP_CIPHER_CTX* ctx, ByteView aad) {
    int len = 0;
    return aad.empty() || EVP_CipherUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
}

Bytes sealedFor(std::string_view json, ByteView sharedKey, RelayKeys::Direction direction, ByteView aad,
                ByteView nonce) {
    return RelaySeal::seal(asBytes(json), RelayKeys::sealKey(sharedKey, direction), aad, nonce);
}

std::string openedFor(ByteView sealed, ByteView sharedKey, RelayKeys::Direction direction, ByteView aad) {
    auto plain = RelaySeal::open(sealed, RelayKeys::sealKey(sharedKey, direction), aad);
    if (!plain) throw RelayError::unopenable();
    return textOf(*plain);
}

}  // namespace

Bytes RelaySeal::requestAAD(std::string_view room) {
    Bytes aad = toBytes(ControlProtocolLabels::relayRequestAADLabel);
    aad.insert(aad.end(), room.begin(), room.end());
    return aad;
}

Bytes RelaySeal::replyAAD(std::string_view room, ByteView sealedRequest) {
    Bytes aad = toBytes(ControlProtocolLabels::relayReplyAADLabel);
    aad.insert(aad.end(), room.begin(), room.end());
    aad.push_back(' ');
    std::string digest = SHA256Digest::of(sealedRequest).hexString();
    aad.insert(aad.end(), digest.begin(), digest.end());
    return aad;
}

Bytes RelaySeal::seal(ByteView plaintext, ByteView key, ByteView aad, ByteView nonce) {
    CipherCtx ctx = cipherContext(key, nonce, true);
    Bytes out(nonce.begin(), nonce.end());
    out.resize(nonceBytes + plaintext.size() + tagBytes);
    int len = 0, tail = 0;
    if (!addAAD(ctx.get(), aad) ||
        (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), out.data() + nonceBytes, &len, plaintext.data(),
                                                 static_cast<int>(plaintext.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + nonceBytes + len, &tail) != 1 ||
        static_cast<std::size_t>(len + tail) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, tagBytes, out.data() + nonceBytes + plaintext.size()) != 1)
        throw std::runtime_error("the ChaCha20-Poly1305 cipher refused to seal");
    return out;
}

std::optional<Bytes> RelaySeal::open(ByteView sealed, ByteView key, ByteView aad) {
    if (sealed.size() < minimumBytes) return std::nullopt;
    ByteView nonce = sealed.first(nonceBytes);
    ByteView cipher = sealed.subspan(nonceBytes, sealed.size() - minimumBytes);
    Bytes tag(sealed.end() - tagBytes, sealed.end());
    CipherCtx ctx = cipherContext(key, nonce, false);
    Bytes plain(cipher.size());
    int len = 0, tail = 0;
    if (!addAAD(ctx.get(), aad)) return std::nullopt;
    if (!cipher.empty() &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &len, cipher.data(), static_cast<int>(cipher.size())) != 1)
        return std::nullopt;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, tagBytes, tag.data()) != 1) return std::nullopt;
    if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + len, &tail) != 1) return std::nullopt;
    return plain;
}

Bytes RelaySeal::sealRequest(const RelayRequest& request, ByteView sharedKey) {
    return sealRequest(request, sharedKey, ControlBytes::random(nonceBytes));
}

Bytes RelaySeal::sealRequest(const RelayRequest& request, ByteView sharedKey, ByteView nonce) {
    return sealedFor(request.json(), sharedKey, RelayKeys::Direction::request,
                     requestAAD(RelayKeys::room(sharedKey)), nonce);
}

RelayRequest RelaySeal::openRequest(ByteView sealed, ByteView sharedKey) {
    std::string json = openedFor(sealed, sharedKey, RelayKeys::Direction::request,
                                 requestAAD(RelayKeys::room(sharedKey)));
    auto record = RelayRequest::fromJson(json);
    if (!record) throw RelayError::malformed();
    return *record;
}

Bytes RelaySeal::sealReply(const RelayReply& reply, ByteView sharedKey, ByteView sealedRequest) {
    return sealReply(reply, sharedKey, sealedRequest, ControlBytes::random(nonceBytes));
}

Bytes RelaySeal::sealReply(const RelayReply& reply, ByteView sharedKey, ByteView sealedRequest, ByteView nonce) {
    return sealedFor(reply.json(), sharedKey, RelayKeys::Direction::reply,
                     replyAAD(RelayKeys::room(sharedKey), sealedRequest), nonce);
}

RelayReply RelaySeal::openReply(ByteView sealed, ByteView sharedKey, ByteView sealedRequest) {
    std::string json = openedFor(sealed, sharedKey, RelayKeys::Direction::reply,
                                 replyAAD(RelayKeys::room(sharedKey), sealedRequest));
    auto record = RelayReply::fromJson(json);
    if (!record) throw RelayError::malformed();
    return *record;
}

}  // namespace orlen
