/*
 * Builds a self-signed certificate by putting its DER together field by field, with OpenSSL
 * supplying the public point, the random serial and the signature. selfSignedDER signs the exact
 * bytes of the to-be-signed part and then wraps them with the algorithm and signature. Failures
 * there leave as X509Error, whose text describe() composes from the kind and, for most kinds,
 * OpenSSL's queued error.
 */
#include "ControlIdentity/X509.hpp"

#include <openssl/core_names.h>
#include <openssl/rand.h>

#include "ControlIdentity/DER.hpp"
#include "ControlIdentity/OpenSSLHandles.hpp"
#include "Core/Sha256.hpp"

namespace orlen {

std::string X509Error::describe(Kind kind, const std::string& text) {
    switch (kind) {
    case Kind::exportKey: return "SecKeyCopyExternalRepresentation: " + text;
    case Kind::sign: return "SecKeyCreateSignature: " + text;
    case Kind::noPublicKey: return "SecKeyCopyPublicKey returned nil";
    case Kind::parse: return "SecCertificateCreateWithData refused the DER this code produced";
    case Kind::random: return "SecRandomCopyBytes: " + text;
    }
    return text;
}

X509Error::X509Error(Kind kind, std::string text) : std::runtime_error(describe(kind, text)), kind_(kind) {}

namespace {
constexpr const char* kECDSAWithSHA256 = "1.2.840.10045.4.3.2";
}

Bytes X509::selfSignedDER(EVP_PKEY* key, const std::string& commonName, int days) {
    return selfSignedDER(key, commonName, days, std::chrono::system_clock::now());
}

Bytes X509::selfSignedDER(EVP_PKEY* key, const std::string& commonName, int days, Time now) {
    if (!key) throw X509Error(X509Error::Kind::noPublicKey);
    unsigned char* point = nullptr;
    size_t pointLen = EVP_PKEY_get1_encoded_public_key(key, &point);
    if (pointLen == 0 || !point) throw X509Error(X509Error::Kind::exportKey, ossl::lastError());
    Bytes publicPoint(point, point + pointLen);
    OPENSSL_free(point);

    Bytes algorithm = DER::sequence({DER::oid(kECDSAWithSHA256)});
    Bytes name = DER::sequence({DER::set({DER::sequence({DER::oid("2.5.4.3"), DER::utf8String(commonName)})})});
    // The curve is written as P-256 whatever the key is, so the caller must pass a P-256 key; its
    // uncompressed point is 65 bytes.
    Bytes spki = DER::sequence({DER::sequence({DER::oid("1.2.840.10045.2.1"), DER::oid("1.2.840.10045.3.1.7")}),
                                DER::bitString(publicPoint)});
    // The start lies five minutes back so that a phone with a slightly slow clock accepts a new
    // certificate. Days widen before the multiplication: 30000 * 86400 would overflow a 32-bit
    // int.
    Bytes validity = DER::sequence({DER::certificateTime(now - std::chrono::seconds(300)),
                                    DER::certificateTime(now + std::chrono::seconds(static_cast<long long>(days) * 86400))});

    Bytes serial(16, 0);
    if (RAND_bytes(serial.data(), static_cast<int>(serial.size())) != 1)
        throw X509Error(X509Error::Kind::random, ossl::lastError());
    // Clearing the top bit keeps the DER integer positive, and setting the lowest keeps the first
    // byte from being zero: 0x80 becomes 0x01, 0xFF becomes 0x7F.
    serial[0] = static_cast<std::uint8_t>((serial[0] & 0x7E) | 0x01);

    Bytes extensions = DER::tagged(
        0xA3, DER::sequence({
                  DER::sequence({DER::oid("2.5.29.19"), DER::octetString(DER::sequence({}))}),
                  DER::sequence({DER::oid("2.5.29.37"), DER::octetString(DER::sequence({DER::oid("1.3.6.1.5.5.7.3.1")}))}),
              }));
    Bytes version = DER::tagged(0xA0, DER::integer({0x02}));
    // The same name stands as issuer and as subject, which self-signing requires.
    Bytes tbs = DER::sequence({version, DER::integer(serial), algorithm, name, validity, name, spki, extensions});

    ossl::MDCtx md(EVP_MD_CTX_new());
    size_t sigLen = 0;
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &sigLen, tbs.data(), tbs.size()) != 1)
        throw X509Error(X509Error::Kind::sign, ossl::lastError());
    Bytes signature(sigLen);
    if (EVP_DigestSign(md.get(), signature.data(), &sigLen, tbs.data(), tbs.size()) != 1)
        throw X509Error(X509Error::Kind::sign, ossl::lastError());
    // The first call gave an upper bound; an ECDSA signature in DER is often a byte or two
    // shorter, and leftover bytes would spoil the bit string.
    signature.resize(sigLen);
    return DER::sequence({tbs, algorithm, DER::bitString(signature)});
}

std::string X509::fingerprint(const Bytes& der) { return Sha256::hex(der); }

}  // namespace orlen
