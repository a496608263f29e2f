#pragma once
// The control server's identity: a P-256 key and its self-signed certificate,
// kept only in "remote-identity.json" (mode 0600) and rebuilt in memory at every
// load, so the certificate and the fingerprint phones pinned never change.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ControlIdentity/OpenSSLHandles.hpp"
#include "Core/Bytes.hpp"

namespace orlen {

class IdentityError : public std::runtime_error {
public:
    enum class Kind {
        status, cfError, io, damaged, migrationFailed, identityCreateReturnedNil, pkcs12Empty,
        migrationInterrupted, openssl
    };
    static IdentityError status(const std::string& op, long code, const std::string& message);
    static IdentityError cfError(const std::string& op, const std::string& message);
    static IdentityError io(const std::string& text);
    static IdentityError damaged(const std::string& text);
    static IdentityError migrationFailed(const std::string& text);
    static IdentityError identityCreateReturnedNil();
    static IdentityError pkcs12Empty();
    static IdentityError migrationInterrupted();

    Kind kind() const { return kind_; }

private:
    IdentityError(Kind kind, std::string description) : std::runtime_error(std::move(description)), kind_(kind) {}
    Kind kind_;
};

// A private key paired with its certificate.
struct TLSIdentity {
    ossl::PKey key;
    ossl::Cert cert;
    Bytes certDER;
};

struct MadeIdentity {
    std::shared_ptr<TLSIdentity> identity;
    std::string fingerprint;
    std::string note;
};

// The identity file's content.
struct IdentityFile {
    std::int64_t v = 1;
    std::string type = "ec";  // "ec" or "rsa"; anything else reads as "ec"
    Bytes key;                // P-256: 0x04 X Y d (97 bytes); RSA: PKCS #1 DER
    Bytes cert;               // the certificate DER

    std::string encode() const;  // compact JSON, standard base64
    static std::optional<IdentityFile> decode(const std::string& text);
};

struct InMemoryIdentity {
    static constexpr const char* fileName = "remote-identity.json";

    static bool exists(const std::filesystem::path& dir);
    // Loads the stored identity, or makes and stores a new one when there is no
    // file. A file that exists but cannot be read is an error, never a reason to
    // replace the identity phones have pinned.
    static MadeIdentity load(const std::filesystem::path& dir, const std::string& commonName);
    static MadeIdentity adopt(const TLSIdentity& identity, const std::filesystem::path& dir);

    static std::shared_ptr<TLSIdentity> rebuild(const IdentityFile& content);
    // Writes the identity file through AtomicFile with its strict options
    // (0600, read back); throws IdentityError::io naming what failed.
    static void store(const IdentityFile& content, const std::filesystem::path& dir);

    // The external forms of keys.
    static Bytes exportKey(EVP_PKEY* key, std::string& type);
};

struct PKCS12MemoryIdentity {
    // The identity inside a PKCS#12 blob, in memory only.
    static std::shared_ptr<TLSIdentity> importToMemory(const Bytes& p12, const std::string& pass);
};

}  // namespace orlen
