#pragma once
// The seal of an install folder: "_CodeSignature/manifest.json", written by
// the canonical JSON writer, names its format ("orlen-seal1"), the sealing
// key and its key id, and lists every entry of the tree but the seal's own
// folder (its path, type and permission bits; a file's size and SHA-256; a
// link's target), and
// "_CodeSignature/manifest.sig" holds the key's Ed25519 signature of those
// bytes. A tree is sealed when the signature verifies and the tree is exactly
// what the manifest lists. A sealed tree holds only folders, regular files
// and relative links that stay inside it: no set-user or set-group bits, no
// devices, FIFOs or sockets, and no rehearsal build of the swap helper (an
// ELF program holding the names of its rehearsal switches).
//
// The maker's team is named by its key id: the first 10 characters of the
// base32 form of SHA-256 of the raw public key. Ten characters are 50 bits,
// so anyone can make a key with a given key id; a check with a team also
// requires the key to be one of the publisher keys the checker was made with.
//
// The same keys sign an update archive: Ed25519 over exactly its bytes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class Seal {
public:
    using PublicKey = std::array<std::uint8_t, 32>;
    struct KeyPair {
        std::array<std::uint8_t, 32> seed{};  // the private key
        PublicKey publicKey{};
        // A fresh key from the system's secure random source.
        static KeyPair generate();
        // The pair of a 32-byte private key; nullopt for any other length.
        static std::optional<KeyPair> fromSeed(const std::string& seed);
    };

    static constexpr const char* kFolder = "_CodeSignature";
    static constexpr const char* kManifest = "manifest.json";
    static constexpr const char* kSignature = "manifest.sig";

    // Check results, as the signature checks have always numbered them.
    static constexpr int kValid = 0;
    static constexpr int kUnsealed = -67062;      // no seal, or one that cannot be read
    static constexpr int kBadSignature = -67061;  // the manifest is not what the key signed
    static constexpr int kChanged = -67054;       // the tree differs from the manifest
    static constexpr int kTeamNotMet = -67050;    // not sealed by the team's publisher key

    explicit Seal(std::vector<PublicKey> publisherKeys) : publisherKeys_(std::move(publisherKeys)) {}

    static constexpr const char* kFormatName = "orlen-seal1";

    // kValid or the first failure of `bundle` (read through descriptors,
    // never following a link; the manifest read strictly: no member it does
    // not know, its key id the key's). With `team` (ten capital letters and
    // digits, checked by the caller) the key must carry that key id and be a
    // publisher key. `sealedBy` gets the key of a seal whose signature
    // verifies.
    int verify(const std::string& bundle, const std::optional<std::string>& team,
               PublicKey* sealedBy = nullptr) const;
    bool isPublisherKey(const PublicKey& key) const;

    // Writes the seal of `bundle` with `key`; nullopt, or why the tree cannot
    // be sealed (an entry a sealed tree may not hold, or a write that failed).
    static std::optional<std::string> seal(const std::string& bundle, const KeyPair& key);

    static std::string keyID(const PublicKey& key);
    // The Ed25519 signature (64 bytes) of `message`; nullopt when it cannot be made.
    static std::optional<std::string> sign(const KeyPair& key, std::string_view message);
    // Whether `signature` is `key`'s Ed25519 signature of exactly `message`.
    static bool signatureVerifies(const PublicKey& key, std::string_view message, std::string_view signature);
    // A key written as base64 of its 32 raw bytes.
    static std::optional<PublicKey> parseKey(const std::string& base64);
    static std::string keyText(const PublicKey& key);
    // Keys written as base64, separated by blanks, commas, semicolons or line
    // feeds; nullopt when any of them is not a key.
    static std::optional<std::vector<PublicKey>> parseKeys(const std::string& text);
    // The team of the first of the keys `text` names: empty when it names
    // none, nullopt when any of them is not a key.
    static std::optional<std::string> teamOfKeys(const std::string& text);

    const std::vector<PublicKey>& publisherKeys() const { return publisherKeys_; }

private:
    std::vector<PublicKey> publisherKeys_;
};

}  // namespace qx
