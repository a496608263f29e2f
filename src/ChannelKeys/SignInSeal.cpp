/*
 * Seals bytes into versioned blobs and opens them again with AES-256-GCM from OpenSSL. Sealing
 * picks a key, then sealedBlob lays out magic and secret and has sealInto write the box straight
 * into the same buffer. Opening runs the other way: layout splits the blob by its magic, open
 * finds the key for that version, and openBox decrypts and checks the tag. Pass phrases go through
 * SignInPhrase::normalize on both sides, which is what lets a code typed with other case or
 * spacing derive the same key. Failures in these steps surface as Failure, except in
 * openAccountHeld, which turns them into an empty result.
 */
#include "ChannelKeys/SignInSeal.hpp"

#include <algorithm>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "ChannelKeys/SignInPhrase.hpp"
#include "Core/KeyDerivation.hpp"

namespace orlen {

namespace {

using SealKind = SignInSeal::Failure::Kind;

// Lets a unique_ptr own the OpenSSL context, so it is freed on the paths that throw as well.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

bool beginsWith(ByteView blob, std::string_view magic) {
    // The size test must come first: std::equal reads as many bytes from the blob as the magic
    // has.
    return blob.size() >= magic.size() && std::equal(magic.begin(), magic.end(), blob.begin());
}

bool fillRandom(std::uint8_t* out, std::size_t count) { return RAND_bytes(out, static_cast<int>(count)) == 1; }

// EVP takes int lengths: a large text goes through in pieces.
constexpr std::size_t sealPiece = std::size_t{1} << 30;

template <typename Update>
bool inPieces(ByteView in, std::uint8_t* out, Update update) {
    // Input and output advance by the same offset, which holds because GCM gives out as many bytes
    // as it takes in; any other count is treated as failure. 2^30 fits in an int. An empty input
    // skips the loop and succeeds, so an empty plaintext can be sealed. `out` may be the input
    // buffer itself, as in openBox.
    for (std::size_t done = 0; done < in.size(); done += sealPiece) {
        int step = static_cast<int>(std::min(sealPiece, in.size() - done));
        int written = 0;
        if (update(out + done, &written, in.data() + done, step) != 1 || written != step) return false;
    }
    return true;
}

// A key that is wiped when it goes.
struct WipedKey {
    Bytes bytes;
    // Runs during unwinding too, so the key is also wiped when the cipher step throws.
    ~WipedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The box of `plaintext` written at `box` (nonce, ciphertext, tag: the
// plaintext's size and 28 bytes), so a blob is made in one buffer.
void sealInto(ByteView plaintext, ByteView key, std::uint8_t* box) {
    constexpr std::size_t nonceBytes = SignInSeal::nonceBytes, tagBytes = SignInSeal::tagBytes;
    // EVP takes the key as a bare pointer and reads 32 bytes from it, so the length has to be
    // settled here.
    if (key.size() != SignInSeal::keyBytes) throw SignInSeal::Failure(SealKind::sealFailed);
    if (!fillRandom(box, nonceBytes)) throw SignInSeal::Failure(SealKind::sealFailed);
    // For 100 bytes of plaintext the nonce takes bytes 0 to 11, the ciphertext 12 to 111 and the
    // tag 112 to 127. The caller must have made room for all 128.
    std::uint8_t* tag = box + nonceBytes + plaintext.size();
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int last = 0;
    // The 12-byte nonce is GCM's default length in EVP, so no call sets it. The final step writes
    // nothing in this mode, hence the check that `last` is 0, and the tag can be fetched only
    // after it.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), box) != 1 ||
        !inPieces(plaintext, box + nonceBytes,
                  [&](std::uint8_t* out, int* written, const std::uint8_t* in, int size) {
                      return EVP_EncryptUpdate(ctx.get(), out, written, in, size);
                  }) ||
        EVP_EncryptFinal_ex(ctx.get(), tag, &last) != 1 || last != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagBytes), tag) != 1)
        throw SignInSeal::Failure(SealKind::sealFailed);
}

// magic | secret | the box of `plaintext`.
Bytes sealedBlob(std::string_view magic, ByteView secret, ByteView plaintext, ByteView key) {
    // The full size is reserved up front because sealInto writes through a raw pointer. A version
    // 2 blob of 100 bytes comes to 14 + 16 + 28 + 100 = 158.
    Bytes blob(magic.size() + secret.size() + SignInSeal::boxMinimum + plaintext.size());
    std::copy(magic.begin(), magic.end(), blob.begin());
    std::copy(secret.begin(), secret.end(), blob.begin() + static_cast<std::ptrdiff_t>(magic.size()));
    sealInto(plaintext, key, blob.data() + magic.size() + secret.size());
    return blob;
}

}  // namespace

SignInSeal::Failure::Failure(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}

std::string SignInSeal::Failure::description(Kind kind) {
    switch (kind) {
        case Kind::truncated: return "The bundle is truncated.";
        case Kind::notABundle: return "Not a Orlen sign-in bundle.";
        case Kind::randomFailed: return "Could not generate a salt.";
        case Kind::sealFailed: return "Could not seal the bundle.";
        case Kind::emptyPassphrase: return "The code or passphrase is empty once spaces and punctuation are left out.";
        case Kind::boxTooShort: return "The sealed sign-ins are too short to open.";
        case Kind::unauthenticated: return "This code or passphrase does not open these sign-ins, or they were changed.";
    }
    // Reached only by a value outside the enumerators; the switch has no default case.
    return "The sign-ins could not be sealed or opened.";
}

Bytes SignInSeal::sealBox(ByteView plaintext, ByteView key) {
    Bytes box(nonceBytes + plaintext.size() + tagBytes);
    sealInto(plaintext, key, box.data());
    return box;
}

Bytes SignInSeal::openBox(ByteView box, ByteView key) {
    // Must precede the subtraction below, which is unsigned and would wrap around for a shorter
    // box. A box of exactly 28 bytes is accepted and holds an empty ciphertext.
    if (box.size() < boxMinimum) throw Failure(SealKind::boxTooShort);
    if (key.size() != keyBytes) throw Failure(SealKind::unauthenticated);
    ByteView nonce = box.first(nonceBytes);
    ByteView ciphertext = box.subspan(nonceBytes, box.size() - boxMinimum);
    // Copied because the EVP control call takes a non-const pointer.
    Bytes tag(box.end() - tagBytes, box.end());
    // Opened in place: the copy is the one pass over memory besides the cipher's.
    Bytes plaintext(ciphertext.begin(), ciphertext.end());
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int last = 0;
    // Decryption yields text before anything has been verified; only the final step compares the
    // tag, so the tag must be set before it. Any failure in this chain, even of the context's
    // allocation, is reported as unauthenticated.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
        !inPieces(plaintext, plaintext.data(),
                  [&](std::uint8_t* out, int* written, const std::uint8_t* in, int size) {
                      return EVP_DecryptUpdate(ctx.get(), out, written, in, size);
                  }) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagBytes), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + plaintext.size(), &last) != 1) {
        // Nothing of an unauthenticated text is handed on or left behind.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw Failure(SealKind::unauthenticated);
    }
    return plaintext;
}

Bytes SignInSeal::keyV2(std::string_view normalizedCode, ByteView salt) {
    // The caller normalizes first; seal and open must pass the same form and salt or the keys
    // differ.
    return KeyDerivation::pbkdf2Sha256(asBytes(normalizedCode), salt, pbkdf2Rounds, keyBytes);
}

Bytes SignInSeal::keyV1(std::string_view passphrase) {
    return KeyDerivation::hkdfSha256(asBytes(passphrase), asBytes(saltV1), {}, keyBytes);
}

// Looks at the magic alone, so a blob that is cut short after it still counts.
bool SignInSeal::isCodeLocked(ByteView blob) { return beginsWith(blob, magicV2) || beginsWith(blob, magicV1); }

bool SignInSeal::isAccountHeld(ByteView blob) { return beginsWith(blob, magicV3); }

// The returned parts are views into `blob` and hold only as long as its bytes do. The shortest
// blobs accepted are 42 bytes for version 1 (14 + 28), 58 for version 2 (14 + 16 + 28) and 74 for
// version 3 (14 + 32 + 28). A version 2 blob of 30 bytes is truncated, while one of 31 has a
// one-byte box and fails as boxTooShort.
SignInSeal::Layout SignInSeal::layout(ByteView blob) {
    Layout parts;
    std::size_t secretBytes = 0;
    if (beginsWith(blob, magicV3)) {
        parts.version = 3;
        secretBytes = keyBytes;
    } else if (beginsWith(blob, magicV2)) {
        parts.version = 2;
        secretBytes = saltBytes;
    } else if (beginsWith(blob, magicV1)) {
        parts.version = 1;
    } else {
        throw Failure(SealKind::notABundle);
    }
    ByteView rest = blob.subspan(magicBytes);
    // A version 2 or 3 blob needs its salt or key and at least one byte more.
    if (parts.version != 1 && rest.size() <= secretBytes) throw Failure(SealKind::truncated);
    parts.secret = rest.first(secretBytes);
    parts.box = rest.subspan(secretBytes);
    if (parts.box.size() < boxMinimum) throw Failure(SealKind::boxTooShort);
    return parts;
}

Bytes SignInSeal::seal(ByteView plaintext, std::string_view passphrase) {
    // A key derived from no password protects nothing.
    std::string normal = SignInPhrase::normalize(passphrase);
    if (normal.empty()) throw Failure(SealKind::emptyPassphrase);
    Bytes salt(saltBytes);
    if (!fillRandom(salt.data(), salt.size())) throw Failure(SealKind::randomFailed);
    // Held in WipedKey until the blob is complete.
    WipedKey key{keyV2(normal, salt)};
    return sealedBlob(magicV2, salt, plaintext, key.bytes);
}

Bytes SignInSeal::sealForAccount(ByteView plaintext) {
    Bytes key(keyBytes);
    // The random bytes here are a key and not a salt, so a failure is reported as sealFailed, not
    // randomFailed.
    if (!fillRandom(key.data(), key.size())) throw Failure(SealKind::sealFailed);
    return sealedBlob(magicV3, key, plaintext, key);
}

Bytes SignInSeal::open(ByteView blob, std::string_view passphrase) {
    // Goes first so that a malformed blob is refused before the costly PBKDF2 derivation.
    Layout parts = layout(blob);
    if (parts.version == 3) return openBox(parts.box, parts.secret);
    std::string normal = SignInPhrase::normalize(passphrase);
    if (parts.version == 2) {
        if (normal.empty()) throw Failure(SealKind::emptyPassphrase);
        WipedKey key{keyV2(normal, parts.secret)};
        return openBox(parts.box, key.bytes);
    }
    // Version 1: the pass phrase as typed, then its normal form.
    if (!passphrase.empty()) {
        // A failure here is swallowed, so what the caller sees comes from the second attempt. A
        // phrase such as "--" is tried as typed, and if that fails it ends as emptyPassphrase,
        // since its normal form is empty.
        try {
            return openBox(parts.box, keyV1(passphrase));
        } catch (const Failure&) {
        }
    }
    if (normal.empty()) throw Failure(SealKind::emptyPassphrase);
    return openBox(parts.box, keyV1(normal));
}

SignInBundle SignInSeal::openBundle(ByteView blob, std::string_view passphrase) {
    return SignInBundle::decode(textOf(open(blob, passphrase)));
}

std::optional<SignInBundle> SignInSeal::openAccountHeld(ByteView blob) {
    if (!isAccountHeld(blob)) return std::nullopt;
    try {
        // The empty pass phrase is never used: the check above lets only version 3 through, whose
        // key is in the blob.
        return openBundle(blob, "");
    } catch (const Failure&) {
    } catch (const SignInBundle::DecodeError&) {
    }
    return std::nullopt;
}

}  // namespace orlen
