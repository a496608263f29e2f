#pragma once
// Sealed sign-in bundles: the encoded JSON of a SignInBundle in an AES-256-GCM
// box (12-byte nonce, ciphertext, 16-byte tag; no associated data) behind a
// 14-byte magic that names the version. The versions differ in where the key
// comes from:
//   2, code-locked: PBKDF2-HMAC-SHA256 (1,200,000 rounds) over the normal form
//      of a sign-in code or pass phrase and a random 16-byte salt kept in the
//      blob: magicV2 | salt | box.
//   3, account-held: a random key kept in the blob itself, so whoever can read
//      the blob can open it; it relies on the account transport alone:
//      magicV3 | key | box.
//   1, legacy, opened but never written: HKDF-SHA256 over the pass phrase with
//      a fixed salt: magicV1 | box.
// No state; callable from any thread. A version 2 seal or open costs one
// PBKDF2 derivation on the calling thread; a malformed box is refused first.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"
#include "Core/Bytes.hpp"

namespace orlen {

struct SignInSeal {
    static constexpr std::string_view magicV1{"ORLENSIGNINS1\n", 14};
    static constexpr std::string_view magicV2{"ORLENSIGNINS2\n", 14};
    static constexpr std::string_view magicV3{"ORLENSIGNINS3\n", 14};
    static constexpr std::size_t magicBytes = 14;
    static constexpr std::size_t saltBytes = 16;
    static constexpr std::size_t keyBytes = 32;
    static constexpr std::size_t nonceBytes = 12;
    static constexpr std::size_t tagBytes = 16;
    static constexpr std::size_t boxMinimum = nonceBytes + tagBytes;
    static constexpr std::uint32_t pbkdf2Rounds = 1'200'000;
    // The fixed HKDF salt of version 1.
    static constexpr std::string_view saltV1 = "pilot.quarrel.bomatry";

    // Why a blob was not made or not opened; what() is the sentence shown.
    class Failure : public std::runtime_error {
    public:
        enum class Kind {
            truncated,        // a version 2 or 3 blob too short for its salt or key and a byte
            notABundle,       // no magic of ours
            randomFailed,     // no salt from the secure random source
            sealFailed,       // the cipher made no box
            emptyPassphrase,  // the code or pass phrase has no letter or digit
            boxTooShort,      // the box is shorter than a nonce and a tag
            unauthenticated,  // wrong code or pass phrase, or altered bytes
        };
        explicit Failure(Kind kind);
        Kind kind() const { return kind_; }
        static std::string description(Kind kind);
        bool operator==(const Failure& other) const { return kind_ == other.kind_; }

    private:
        Kind kind_;
    };

    // Each throws Failure.
    // A version 2 blob under the normal form of `passphrase`.
    static Bytes seal(ByteView plaintext, std::string_view passphrase);
    // A version 3 blob.
    static Bytes sealForAccount(ByteView plaintext);
    // The plaintext of a blob of any version; the pass phrase is not read for version 3.
    static Bytes open(ByteView blob, std::string_view passphrase);
    // `open`, then the bundle's JSON read: throws Failure or SignInBundle::DecodeError.
    static SignInBundle openBundle(ByteView blob, std::string_view passphrase);
    // The bundle of a version 3 blob; none for anything else or any failure.
    static std::optional<SignInBundle> openAccountHeld(ByteView blob);

    static bool isCodeLocked(ByteView blob);   // version 2 or 1
    static bool isAccountHeld(ByteView blob);  // version 3

    // The version 2 key of a code already in its normal form.
    static Bytes keyV2(std::string_view normalizedCode, ByteView salt);
    // The version 1 key of a pass phrase as given.
    static Bytes keyV1(std::string_view passphrase);

    // The box alone: a fresh random nonce, the ciphertext and the tag.
    static Bytes sealBox(ByteView plaintext, ByteView key);
    static Bytes openBox(ByteView box, ByteView key);

    // Where a blob keeps its parts, read from its length and magic alone (no
    // key derived, nothing opened): what `open` checks before any derivation.
    struct Layout {
        int version = 0;  // 1, 2 or 3
        ByteView secret;  // version 2: the salt; version 3: the key; version 1: empty
        ByteView box;
    };
    static Layout layout(ByteView blob);
};

}  // namespace orlen
