#pragma once
// Sealing and opening the relay's requests and replies: ChaCha20-Poly1305
// (RFC 8439) in its combined form, nonce (12) || ciphertext || tag (16), under
// the direction's seal key. A request's associated data names its room; a
// reply's also names the digest of the very sealed request it answers, so an
// old reply never opens for a new request. Pure; callable from any thread.
#include <string>

#include "Core/Bytes.hpp"
#include "MediaControl/RelayError.hpp"
#include "MediaControl/RelayRecords.hpp"

namespace orlen {

struct RelaySeal {
    static constexpr std::size_t nonceBytes = 12;
    static constexpr std::size_t tagBytes = 16;
    static constexpr std::size_t minimumBytes = nonceBytes + tagBytes;

    // relayRequestAADLabel || room (51 bytes).
    static Bytes requestAAD(std::string_view room);
    // relayReplyAADLabel || room || " " || hex SHA-256(sealedRequest) (116 bytes).
    static Bytes replyAAD(std::string_view room, ByteView sealedRequest);

    // A fresh random nonce each time, so sealing twice gives different bytes.
    // Throws std::invalid_argument when the record is not JSON-writable.
    static Bytes sealRequest(const RelayRequest& request, ByteView sharedKey);
    // Throws RelayError unopenable or malformed.
    static RelayRequest openRequest(ByteView sealed, ByteView sharedKey);

    static Bytes sealReply(const RelayReply& reply, ByteView sharedKey, ByteView sealedRequest);
    static RelayReply openReply(ByteView sealed, ByteView sharedKey, ByteView sealedRequest);

    // The same with the caller's 12-byte nonce: for fixed vectors only; a
    // nonce must never be used twice under one key.
    static Bytes sealRequest(const RelayRequest& request, ByteView sharedKey, ByteView nonce);
    static Bytes sealReply(const RelayReply& reply, ByteView sharedKey, ByteView sealedRequest, ByteView nonce);

    // The AEAD itself. `seal` returns the combined form; `open` the plaintext,
    // or nothing when the input is short or does not authenticate.
    static Bytes seal(ByteView plaintext, ByteView key, ByteView aad, ByteView nonce);
    static std::optional<Bytes> open(ByteView sealed, ByteView key, ByteView aad);
    // `open` into text, as the relay's requests and replies are read.
    static std::optional<std::string> openText(ByteView sealed, ByteView key, ByteView aad);
};

}  // namespace orlen
