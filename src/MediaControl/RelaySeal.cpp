/*
 * Turns a relay record into sealed bytes and back. The record functions write or parse the JSON,
 * derive the seal key for the direction and build the associated data, then hand over to the AEAD
 * functions, which work on plain bytes. Both sides must arrive at the same key and associated
 * data, or opening fails. All cipher work runs through one context per thread, so a seal or open
 * has to finish before the next one starts on that thread.
 */
#include "MediaControl/RelaySeal.hpp"

#include <algorithm>
#include <array>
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

// The cipher is looked up once: OpenSSL 3 otherwise fetches it from its
// provider on every set-up, which costs as much as sealing a small request.
const EVP_CIPHER* chacha20Poly1305() {
    // The static is initialised once even when threads race, and the fetched cipher is kept for
    // the life of the process. A failed fetch leaves null, and the built-in cipher object serves
    // instead.
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return cipher ? cipher : EVP_chacha20_poly1305();
}

// Each thread keeps one context with the cipher chosen once; every seal and
// open only sets its key, nonce and direction.
EVP_CIPHER_CTX* cipherContext(ByteView key, ByteView nonce, bool encrypt) {
    // OpenSSL gets bare pointers and reads 32 and 12 bytes from them, so both lengths are checked
    // before the pointers are passed.
    if (key.size() != 32) throw std::invalid_argument("a relay seal key is 32 bytes");
    if (nonce.size() != RelaySeal::nonceBytes) throw std::invalid_argument("a relay nonce is 12 bytes");
    // Set up on a thread's first call. If that fails the null pointer stays, and every later call
    // on the thread throws.
    thread_local CipherCtx ctx = [] {
        CipherCtx made(EVP_CIPHER_CTX_new());
        if (made && EVP_CipherInit_ex(made.get(), chacha20Poly1305(), nullptr, nullptr, nullptr, 1) != 1) made.reset();
        return made;
    }();
    // A null cipher keeps the one already chosen, while the new key and nonce restart the state,
    // so an operation that was given up halfway leaves nothing behind for this one.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1)
        throw std::runtime_error("the ChaCha20-Poly1305 cipher could not be set up");
    return ctx.get();
}

// A null output buffer tells OpenSSL that the input is associated data, which must go in before
// any text. Empty data needs no call and counts as success.
bool addAAD(EVP_CIPHER_CTX* ctx, ByteView aad) {
    int len = 0;
    return aad.empty() || EVP_CipherUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1;
}

Bytes sealedFor(std::string_view json, ByteView sharedKey, RelayKeys::Direction direction, ByteView aad,
                ByteView nonce) {
    return RelaySeal::seal(asBytes(json), RelayKeys::sealKey(sharedKey, direction), aad, nonce);
}

std::string openedFor(ByteView sealed, ByteView sharedKey, RelayKeys::Direction direction, ByteView aad) {
    auto plain = RelaySeal::openText(sealed, RelayKeys::sealKey(sharedKey, direction), aad);
    if (!plain) throw RelayError::unopenable();
    return std::move(*plain);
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
    // The digest covers the whole sealed request, nonce and tag included. Its 64 hex digits and
    // the space make 65 of the 116 bytes, leaving 51 for label and room.
    std::string digest = SHA256Digest::of(sealedRequest).hexString();
    aad.insert(aad.end(), digest.begin(), digest.end());
    return aad;
}

Bytes RelaySeal::seal(ByteView plaintext, ByteView key, ByteView aad, ByteView nonce) {
    EVP_CIPHER_CTX* ctx = cipherContext(key, nonce, true);
    Bytes out(nonce.begin(), nonce.end());
    // For 100 bytes of plaintext the result is 128 bytes: nonce at 0 to 11, ciphertext at 12 to
    // 111, tag at 112 to 127. Empty plaintext gives 28 bytes.
    out.resize(nonceBytes + plaintext.size() + tagBytes);
    int len = 0, tail = 0;
    // The order is fixed: associated data, text, final, and only then the tag, which doesn't exist
    // earlier. The cipher keeps the length, so len + tail must equal the plaintext size.
    if (!addAAD(ctx, aad) ||
        (!plaintext.empty() && EVP_EncryptUpdate(ctx, out.data() + nonceBytes, &len, plaintext.data(),
                                                 static_cast<int>(plaintext.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx, out.data() + nonceBytes + len, &tail) != 1 ||
        static_cast<std::size_t>(len + tail) != plaintext.size() ||
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, tagBytes, out.data() + nonceBytes + plaintext.size()) != 1)
        throw std::runtime_error("the ChaCha20-Poly1305 cipher refused to seal");
    return out;
}

namespace {

// Opens `sealed` into the buffer `reserve(size)` gives (size bytes, their
// contents not yet written); false when it does not authenticate.
template <class Reserve>
bool openInto(ByteView sealed, ByteView key, ByteView aad, Reserve reserve) {
    // Checked first because the subtraction below would wrap for fewer than 28 bytes. Exactly 28
    // is valid and leaves an empty ciphertext.
    if (sealed.size() < RelaySeal::minimumBytes) return false;
    ByteView nonce = sealed.first(RelaySeal::nonceBytes);
    ByteView cipher = sealed.subspan(RelaySeal::nonceBytes, sealed.size() - RelaySeal::minimumBytes);
    std::array<std::uint8_t, RelaySeal::tagBytes> tag{};
    std::copy(sealed.end() - RelaySeal::tagBytes, sealed.end(), tag.begin());
    EVP_CIPHER_CTX* ctx = cipherContext(key, nonce, false);
    // Plaintext lands in this buffer before the tag has been compared, so callers must drop the
    // buffer whenever the result is false.
    std::uint8_t* plain = reserve(cipher.size());
    int len = 0, tail = 0;
    if (!addAAD(ctx, aad)) return false;
    if (!cipher.empty() && EVP_DecryptUpdate(ctx, plain, &len, cipher.data(), static_cast<int>(cipher.size())) != 1)
        return false;
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, RelaySeal::tagBytes, tag.data()) != 1) return false;
    return EVP_DecryptFinal_ex(ctx, plain + len, &tail) == 1;
}

}  // namespace

std::optional<Bytes> RelaySeal::open(ByteView sealed, ByteView key, ByteView aad) {
    Bytes plain;
    if (!openInto(sealed, key, aad, [&](std::size_t size) {
            plain.resize(size);
            return plain.data();
        }))
        return std::nullopt;
    return plain;
}

std::optional<std::string> RelaySeal::openText(ByteView sealed, ByteView key, ByteView aad) {
    std::string plain;
    bool opened = false;
    // The text is written by the cipher straight into the string, never
    // cleared first nor copied after.
    const std::size_t size = sealed.size() >= minimumBytes ? sealed.size() - minimumBytes : 0;
    plain.resize_and_overwrite(size, [&](char* data, std::size_t) {
        opened = openInto(sealed, key, aad, [data](std::size_t) { return reinterpret_cast<std::uint8_t*>(data); });
        return size;
    });
    if (!opened) return std::nullopt;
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
    // Parsing starts only after authentication, so malformed means that a holder of the key sealed
    // text that is no valid record.
    auto record = RelayRequest::fromJson(json);
    if (!record) throw RelayError::malformed();
    return *record;
}

Bytes RelaySeal::sealReply(const RelayReply& reply, ByteView sharedKey, ByteView sealedRequest) {
    return sealReply(reply, sharedKey, sealedRequest, ControlBytes::random(nonceBytes));
}

// `sealedRequest` must be the exact bytes that were received: sealing the same request again draws
// another nonce, which changes the digest, and the reply would not open.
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
