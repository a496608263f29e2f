/*
 * Keeps a TLS key and its certificate in one JSON file and turns that file back into a usable
 * identity. load reads and decodes the file, or makes a new P-256 key and certificate when there
 * is none; adopt takes an identity that already exists, such as one importToMemory has read. Both
 * new and adopted identities are put through rebuild before store writes them, and store rebuilds
 * once more afterwards. rebuild is thus the one gate for stored, made and adopted identities.
 * Failures leave as exceptions, and no half-built identity is returned.
 */
#include "ControlIdentity/IdentityStore.hpp"

#include <cerrno>
#include <cstdio>
#include <openssl/core_names.h>
#include <openssl/param_build.h>

#include "ControlIdentity/X509.hpp"
#include "Core/Base64.hpp"
#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {
namespace fs = std::filesystem;

// In this code the number is an OpenSSL reason code, or 0 where adopt finds the key or certificate
// absent.
IdentityError IdentityError::status(const std::string& op, long code, const std::string& message) {
    return {Kind::status, op + ": OSStatus " + std::to_string(code) + " (" + (message.empty() ? "?" : message) + ")"};
}
IdentityError IdentityError::cfError(const std::string& op, const std::string& message) {
    return {Kind::cfError, op + ": " + (message.empty() ? "nil" : message)};
}
IdentityError IdentityError::io(const std::string& text) { return {Kind::io, "io: " + text}; }
IdentityError IdentityError::damaged(const std::string& text) {
    return {Kind::damaged, "stored identity is damaged: " + text};
}
IdentityError IdentityError::migrationFailed(const std::string& text) {
    return {Kind::migrationFailed,
            "the identity from the last version could not be carried over (" + text + "); it retries at the next launch"};
}
IdentityError IdentityError::identityCreateReturnedNil() {
    return {Kind::identityCreateReturnedNil, "SecIdentityCreate returned nil (key does not match certificate)"};
}
IdentityError IdentityError::pkcs12Empty() { return {Kind::pkcs12Empty, "SecPKCS12Import returned no identity"}; }
IdentityError IdentityError::migrationInterrupted() {
    return {Kind::migrationInterrupted,
            "a previous attempt to carry the identity over from the last version did not finish"};
}

// ---- the identity file ----------------------------------------------------

std::string IdentityFile::encode() const {
    // JSON holds text, so the key and certificate bytes go in as Base64.
    json::Value doc = {{"v", v}, {"type", type}, {"key", Base64::encode(key)}, {"cert", Base64::encode(cert)}};
    return json::write(doc);
}

// Gives none for text that is not a JSON object, for a member that is absent or of the wrong kind,
// and for bad Base64. It looks at form alone; whether the bytes are a key and a matching
// certificate is for rebuild to find out.
std::optional<IdentityFile> IdentityFile::decode(const std::string& text) {
    auto doc = json::parse(text);
    if (!doc || !doc->is_object()) return std::nullopt;
    auto v = json::strictInt(*doc, "v");
    auto type = json::stringMember(*doc, "type");
    auto key = json::stringMember(*doc, "key");
    auto cert = json::stringMember(*doc, "cert");
    if (!v || !type || !key || !cert) return std::nullopt;
    auto keyBytes = Base64::decode(*key);
    auto certBytes = Base64::decode(*cert);
    if (!keyBytes || !certBytes) return std::nullopt;
    return IdentityFile{*v, *type, std::move(*keyBytes), std::move(*certBytes)};
}

// ---- keys -----------------------------------------------------------------

static bool isRSA(EVP_PKEY* key) { return EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA; }

// Returns the key bytes in the form rebuild expects for the type it sets. RSA is the DER private
// key. EC is 97 bytes: the 65-byte public point (04, X, Y) followed by the 32-byte private scalar.
Bytes InMemoryIdentity::exportKey(EVP_PKEY* key, std::string& type) {
    if (isRSA(key)) {
        type = "rsa";
        unsigned char* der = nullptr;
        // Given a null pointer, OpenSSL allocates the buffer itself, so it must be released with
        // OPENSSL_free.
        int n = i2d_PrivateKey(key, &der);
        if (n <= 0) throw IdentityError::cfError("SecKeyCopyExternalRepresentation(legacy key)", ossl::lastError());
        Bytes out(der, der + n);
        OPENSSL_free(der);
        return out;
    }
    type = "ec";
    unsigned char* point = nullptr;
    size_t pointLen = EVP_PKEY_get1_encoded_public_key(key, &point);
    BIGNUM* priv = nullptr;
    // An uncompressed P-256 point is 1 + 32 + 32 = 65 bytes. A key on a larger curve such as P-384
    // has a longer point and is refused here.
    if (pointLen != 65 || !point || EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &priv) != 1) {
        OPENSSL_free(point);
        throw IdentityError::cfError("SecKeyCopyExternalRepresentation", ossl::lastError());
    }
    // Owned from here on, so the scalar is released even if the padding step below throws.
    ossl::BN privOwner(priv);
    Bytes out(point, point + pointLen);
    OPENSSL_free(point);
    Bytes scalar(32);
    // Padded to a fixed width: a scalar that needs only 31 bytes gets a leading zero. Without it
    // the total would be 96 bytes and ecKeyFromExternal would refuse the key.
    if (BN_bn2binpad(priv, scalar.data(), 32) != 32)
        throw IdentityError::cfError("SecKeyCopyExternalRepresentation", "private scalar too long");
    out.insert(out.end(), scalar.begin(), scalar.end());
    return out;
}

static ossl::PKey ecKeyFromExternal(const Bytes& b) {
    // Undoes the EC form of exportKey: bytes 0 to 64 are the public point, bytes 65 to 96 the
    // scalar. The length test comes first, so the fixed offsets below stay inside the buffer.
    if (b.size() != 97 || b[0] != 0x04) throw IdentityError::cfError("SecKeyCreateWithData", "not a P-256 private key");
    ossl::BN priv(BN_bin2bn(b.data() + 65, 32, nullptr));
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, b.data(), 65);
    // The builder holds on to this number without copying it, so priv must live until
    // OSSL_PARAM_BLD_to_param has run.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv.get());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    OSSL_PARAM_BLD_free(bld);
    ossl::PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    bool ok = ctx && params && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
              EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params) == 1;
    // Released before the result is looked at, so that the failure path does not leak it. The
    // finished key does not depend on it.
    OSSL_PARAM_free(params);
    ossl::PKey key(raw);
    if (!ok || !key) throw IdentityError::cfError("SecKeyCreateWithData", ossl::lastError());
    // The public point must belong to the private scalar.
    ossl::PKeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1)
        throw IdentityError::cfError("SecKeyCreateWithData", "the public point does not match the private key");
    return key;
}

// Makes a live identity from stored bytes and checks that its halves belong together. Any type
// other than "rsa" is read as the 97-byte EC form.
std::shared_ptr<TLSIdentity> InMemoryIdentity::rebuild(const IdentityFile& content) {
    auto id = std::make_shared<TLSIdentity>();
    if (content.type == "rsa") {
        // The d2i functions move the pointer they are given, so they get a copy.
        const unsigned char* p = content.key.data();
        id->key.reset(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(content.key.size())));
        if (!id->key) throw IdentityError::cfError("SecKeyCreateWithData", ossl::lastError());
    } else {
        id->key = ecKeyFromExternal(content.key);
    }
    const unsigned char* c = content.cert.data();
    id->cert.reset(d2i_X509(nullptr, &c, static_cast<long>(content.cert.size())));
    // After a successful read c stands just past the certificate. If it is not at the end of the
    // buffer, extra bytes follow and the file is refused.
    if (!id->cert || c != content.cert.data() + content.cert.size()) throw X509Error(X509Error::Kind::parse);
    if (X509_check_private_key(id->cert.get(), id->key.get()) != 1) {
        // The failed comparison leaves its reason in OpenSSL's error queue, where a later call
        // could mistake it for its own.
        ERR_clear_error();
        throw IdentityError::identityCreateReturnedNil();
    }
    // The stored bytes are kept, not a fresh encoding, so the fingerprint is taken over exactly
    // what the file holds.
    id->certDER = content.cert;
    return id;
}

// ---- storing --------------------------------------------------------------

namespace {

// The reason a store failed, in the words the identity's errors have always used.
std::string storeFailure(const AtomicFile::Failure& failure, const std::string& name) {
    using Step = AtomicFile::Step;
    using Mismatch = AtomicFile::Mismatch;
    const std::string error = std::to_string(failure.error);
    // The first four steps explain themselves with an errno. A failed read-back goes on to the
    // second switch, which tells what was found to differ.
    switch (failure.step) {
    case Step::createTemporary: return "could not create " + failure.temporary + ": errno " + error;
    case Step::write: return "write failed: errno " + error;
    case Step::flush: return "fsync failed: errno " + error;
    case Step::replace: return "rename failed: errno " + error;
    case Step::readBack: break;
    }
    switch (failure.mismatch) {
    case Mismatch::none: return "stat failed: errno " + error;
    case Mismatch::notRegular: return name + " is not a regular file";
    case Mismatch::notOwned: return name + " is not owned by this user";
    case Mismatch::mode: {
        char oct[16];
        // The mask leaves the nine permission bits, printed in octal: a file open to all readers
        // shows as 644.
        std::snprintf(oct, sizeof oct, "%o", static_cast<unsigned>(failure.foundMode & 0777));
        return name + " mode is " + oct + ", not 600";
    }
    case Mismatch::content: break;
    }
    return name + " did not read back as written";
}

}  // namespace

void InMemoryIdentity::store(const IdentityFile& content, const fs::path& dir) {
    fs::create_directories(dir);
    // create_directories leaves the permissions of an existing folder alone, so they are set each
    // time, to full access for the owner and none for others.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    // Exclusive, never through a link, 0600 whatever the umask, flushed,
    // renamed into place with the folder flushed, then read back: a key phones
    // pinned is never left half-written or readable by others.
    if (auto failure = AtomicFile::replace(dir / fileName, content.encode(), {.mode = 0600, .readBack = true}))
        throw IdentityError::io(storeFailure(*failure, fileName));
    // What was written must be an identity again.
    rebuild(content);
}

// ---- loading, making, adopting ---------------------------------------------

bool InMemoryIdentity::exists(const fs::path& dir) {
    std::error_code ec;
    // Looks at the link itself instead of its target, so a link that leads nowhere still counts as
    // present.
    return fs::exists(fs::symlink_status(dir / fileName, ec));
}

// Makes a new identity only when the file is truly absent. A file that is damaged or cannot be
// read throws instead, because a replacement would have another fingerprint and phones that pinned
// the old one would no longer recognise it.
MadeIdentity InMemoryIdentity::load(const fs::path& dir, const std::string& commonName) {
    bool missing = false;
    auto text = AtomicFile::read(dir / fileName, &missing);
    if (text) {
        auto content = IdentityFile::decode(*text);
        if (!content) throw IdentityError::damaged("unreadable");
        std::shared_ptr<TLSIdentity> id;
        try {
            id = rebuild(*content);
        } catch (const std::exception& e) {
            // Whatever rebuild objects to, be it the key, the certificate or their match, reaches
            // the caller as a damaged file with the reason kept in the text.
            throw IdentityError::damaged(e.what());
        }
        std::string type = content->type == "rsa" ? "rsa" : content->type;
        return {id, X509::fingerprint(id->certDER), "loaded (" + type + ")"};
    }
    if (!missing) {
        // Saved at once, since building the message below may change errno.
        int err = errno;
        throw IdentityError::io(std::string(fileName) + " exists but cannot be read: errno " + std::to_string(err));
    }

    ossl::PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_group_name(ctx.get(), "prime256v1") != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw IdentityError::cfError("SecKeyCreateRandomKey", ossl::lastError());
    // Takes ownership before exportKey, which can throw.
    ossl::PKey key(raw);
    std::string type;
    Bytes external = exportKey(key.get(), type);
    Bytes der = X509::selfSignedDER(key.get(), commonName, 3650);
    IdentityFile content{1, "ec", external, der};
    // The new key goes through its stored form before anything is written, so an identity that
    // could not be loaded again never reaches the folder. The caller gets this rebuilt one, the
    // same as a later load would give.
    auto id = rebuild(content);
    store(content, dir);
    return {id, X509::fingerprint(der), "created (ec)"};
}

// Stores an identity made elsewhere without changing its key or certificate, so its fingerprint
// stays the same. The given identity is only read; the result is a separate one built from the
// exported bytes.
MadeIdentity InMemoryIdentity::adopt(const TLSIdentity& identity, const fs::path& dir) {
    // With code 0 and no message the error text ends in "OSStatus 0 (?)".
    if (!identity.key) throw IdentityError::status("SecIdentityCopyPrivateKey", 0, "");
    if (!identity.cert) throw IdentityError::status("SecIdentityCopyCertificate", 0, "");
    std::string type;
    Bytes external = exportKey(identity.key.get(), type);
    unsigned char* der = nullptr;
    int n = i2d_X509(identity.cert.get(), &der);
    if (n <= 0) throw X509Error(X509Error::Kind::parse);
    Bytes certDER(der, der + n);
    OPENSSL_free(der);
    IdentityFile content{1, type, external, certDER};
    // As in load, this comes before store: a certificate that does not match its key throws here,
    // and a file already in the folder stays untouched.
    auto id = rebuild(content);
    store(content, dir);
    return {id, X509::fingerprint(certDER), "migrated (" + type + "), fingerprint kept"};
}

// Opens a PKCS#12 blob with its password and returns the key and certificate without writing
// anything to disk. A malformed blob fails at the first step, a wrong password at PKCS12_parse.
std::shared_ptr<TLSIdentity> PKCS12MemoryIdentity::importToMemory(const Bytes& p12, const std::string& pass) {
    const unsigned char* p = p12.data();
    ossl::P12 blob(d2i_PKCS12(nullptr, &p, static_cast<long>(p12.size())));
    if (!blob) {
        // Peeking leaves the error in the queue, so lastError can still turn it into text.
        unsigned long e = ERR_peek_error();
        std::string msg = ossl::lastError();
        throw IdentityError::status("SecPKCS12Import(kSecImportToMemoryOnly)", static_cast<long>(ERR_GET_REASON(e)), msg);
    }
    EVP_PKEY* key = nullptr;
    ::X509* cert = nullptr;
    // The last argument is null, so further certificates in the blob are not handed back.
    if (PKCS12_parse(blob.get(), pass.c_str(), &key, &cert, nullptr) != 1) {
        unsigned long e = ERR_peek_error();
        std::string msg = ossl::lastError();
        throw IdentityError::status("SecPKCS12Import(kSecImportToMemoryOnly)", static_cast<long>(ERR_GET_REASON(e)), msg);
    }
    auto id = std::make_shared<TLSIdentity>();
    // Both are owned before the test below, so if just one of them was found it is still released.
    // PKCS12_parse can succeed with either one absent.
    id->key.reset(key);
    id->cert.reset(cert);
    if (!id->key || !id->cert) throw IdentityError::pkcs12Empty();
    unsigned char* der = nullptr;
    int n = i2d_X509(id->cert.get(), &der);
    if (n > 0) id->certDER.assign(der, der + n);
    OPENSSL_free(der);
    return id;
}

}  // namespace orlen
