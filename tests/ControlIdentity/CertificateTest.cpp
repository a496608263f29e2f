/*
 * Checks the DER writer against exact bytes, then reads finished self-signed certificates back
 * with OpenSSL's library and with command-line tools, so the code is not judged by its own reader.
 * Expected bytes are spelled as spaced hex, and fixed moments are given in UTC. Each certificate
 * test makes its own key. The time test changes the zone and locale of the whole process and sets
 * both again before it ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "ControlIdentity/DER.hpp"
#include "ControlIdentity/IdentityStore.hpp"
#include "ControlIdentity/X509.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using orlen::DER;
using namespace std::chrono;

namespace {
// Reads two digits and skips one separator per byte, so "82 01 2C " gives three bytes. Without the
// blanks digits would be lost: "3000" gives only 30. The blank at the end is optional.
Bytes hex(const std::string& h) {
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 3) out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}
// sys_days counts from the epoch with no time zone, so the TZ set in a test cannot shift the
// result.
DER::Time utcAt(int y, int mo, int d, int h, int mi, int s) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}
// The order is fixed: init, then the curve, then the key itself. The returned wrapper owns the raw
// key, and the context goes with its own wrapper.
ossl::PKey newKey() {
    EVP_PKEY* raw = nullptr;
    ossl::PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY_keygen_init(ctx.get());
    EVP_PKEY_CTX_set_group_name(ctx.get(), "prime256v1");
    EVP_PKEY_keygen(ctx.get(), &raw);
    return ossl::PKey(raw);
}
std::string asText(const Bytes& b) { return std::string(b.begin(), b.end()); }
}  // namespace

// Integers lose spare leading zeros but gain one when the top bit is set, since 80 alone would
// read as negative; no bytes at all means zero. Lengths to 127 take one byte, longer ones a count
// first: 300 is 0x012C, so 82 01 2C. An identifier's first two numbers share a byte, 2.5 giving 2
// * 40 + 5 = 0x55, and large ones split into groups of seven bits: 840 = 6 * 128 + 72, so 86 48.
TEST(DER, IntegersLengthsAndIdentifiers) {
    struct Case {
        Bytes got;
        std::string want;
    } cases[] = {
        {DER::integer({0x00, 0x00, 0x7F}), "02 01 7F "},
        {DER::integer({0x80}), "02 02 00 80 "},
        {DER::integer({}), "02 01 00 "},
        {DER::integer({0x00}), "02 01 00 "},
        {DER::integer({0x02}), "02 01 02 "},
        {DER::length(127), "7F "},
        {DER::length(128), "81 80 "},
        {DER::length(256), "82 01 00 "},
        {DER::length(300), "82 01 2C "},
        {DER::oid("2.5.29.37"), "06 03 55 1D 25 "},
        {DER::oid("1.2.840.10045.4.3.2"), "06 08 2A 86 48 CE 3D 04 03 02 "},
        {DER::sequence({}), "30 00 "},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, hex(c.want)) << c.want;
}

TEST(DER, TimesIgnoreTheLocaleAndZoneAndUseGeneralizedTimeFrom2050) {
    // Kathmandu is 5:45 ahead of UTC, so a slip into local time would turn 07:08:09 into 12:53:09.
    setenv("TZ", "Asia/Kathmandu", 1);
    std::setlocale(LC_ALL, "th_TH.UTF-8");
    Bytes t = DER::utcTime(utcAt(2026, 3, 5, 7, 8, 9));
    // The tag, then the length: 0x0D is 13, twelve digits and the Z.
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 2), hex("17 0D "));
    EXPECT_EQ(asText(Bytes(t.begin() + 2, t.end())), "260305070809Z");
    // UTCTime has a two-digit year, and 50 would be read as 1950. The last second of 2049 is
    // therefore the last to use it.
    EXPECT_EQ(DER::certificateTime(utcAt(2049, 12, 31, 23, 59, 59))[0], 0x17);
    Bytes g = DER::certificateTime(utcAt(2050, 1, 1, 0, 0, 0));
    EXPECT_EQ(g[0], 0x18);
    EXPECT_EQ(asText(Bytes(g.begin() + 2, g.end())), "20500101000000Z");
    std::setlocale(LC_ALL, "C");
    unsetenv("TZ");
}

TEST(Certificate, ACertificateOpenSSLReadsWithTheFieldsAskedFor) {
    auto key = newKey();
    auto now = utcAt(2026, 6, 1, 12, 0, 0);
    Bytes der = orlen::X509::selfSignedDER(key.get(), "Orlen Remote (den)", 3650, now);
    const unsigned char* p = der.data();
    ossl::Cert cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(cert);
    // d2i_X509 moves p past what it parsed, so this shows that no bytes trail the certificate.
    EXPECT_EQ(p, der.data() + der.size());
    // The field counts from zero: 2 means version 3, the one that allows extensions.
    EXPECT_EQ(X509_get_version(cert.get()), 2);
    EXPECT_EQ(X509_verify(cert.get(), key.get()), 1);  // self-signed with this key
    EXPECT_EQ(X509_check_private_key(cert.get(), key.get()), 1);
    char cn[64] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(cert.get()), NID_commonName, cn, sizeof cn);
    EXPECT_STREQ(cn, "Orlen Remote (den)");
    EXPECT_EQ(X509_get_extended_key_usage(cert.get()) & XKU_SSL_SERVER, XKU_SSL_SERVER);
    EXPECT_FALSE(X509_check_ca(cert.get()));
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert.get());
    EXPECT_EQ(serial->length, 16);
    // Top bit clear keeps the serial positive without a padding byte; low bit set keeps the first
    // byte from being zero, which would shorten the 16 bytes.
    EXPECT_EQ(serial->data[0] & 0x81, 0x01);
    // notBefore 11:55:00 that day, notAfter 3650 days after noon.
    int days = 0, secs = 0;
    ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(cert.get()), X509_get0_notAfter(cert.get()));
    // The 300 seconds are the five minutes by which notBefore precedes the given time.
    EXPECT_EQ(days * 86400 + secs, 3650 * 86400 + 300);
    // The whole extensions field is fixed.
    Bytes extensions = hex("A3 22 30 20 30 09 06 03 55 1D 13 04 02 30 00 30 13 06 03 55 1D 25 04 0C 30 0A 06 08 2B 06 01 05 05 07 03 01 ");
    // Searched for, because its offset shifts with the sizes of the fields before it.
    EXPECT_NE(std::search(der.begin(), der.end(), extensions.begin(), extensions.end()), der.end());
}

TEST(Certificate, LongNamesTakeTheLongLengthFormAndEveryCertificateIsNew) {
    auto key = newKey();
    // At 125 the string's own length still fits one byte (7D), but the layers around it do not: 5
    // for the identifier + 2 + 125 = 132, written 81 84.
    std::string name(125, 'n');
    Bytes der = orlen::X509::selfSignedDER(key.get(), name, 1);
    auto has = [&](const std::string& h) {
        Bytes b = hex(h);
        return std::search(der.begin(), der.end(), b.begin(), b.end()) != der.end();
    };
    EXPECT_TRUE(has("30 81 8A 31 81 87 30 81 84 06 03 55 04 03 0C 7D "));
    Bytes again = orlen::X509::selfSignedDER(key.get(), name, 1);
    // Both calls can fall within one second, so the validity times cannot be counted on to tell
    // the two apart.
    EXPECT_NE(orlen::X509::fingerprint(der), orlen::X509::fingerprint(again));
}

TEST(Certificate, FingerprintIsTheSha256OfTheDerAsSha256sumPrintsIt) {
    auto key = newKey();
    Bytes der = orlen::X509::selfSignedDER(key.get(), "fp", 30);
    auto file = test::freshFolder("fp") / "cert.der";
    // AtomicFile::write gives back something false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(AtomicFile::write(file, std::string(der.begin(), der.end())));
    auto r = test::run({"/usr/bin/sha256sum", file.string()});
    ASSERT_EQ(r.status, 0);
    // sha256sum prints 64 lowercase digits before the file name, so the fingerprint must be
    // lowercase with no separators.
    EXPECT_EQ(r.out.substr(0, 64), orlen::X509::fingerprint(der));
    // And the openssl command reads it as a valid self-signed certificate.
    auto text = test::run({"/usr/bin/openssl", "x509", "-inform", "DER", "-in", file.string(), "-noout", "-text"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("ecdsa-with-SHA256"), std::string::npos);
    EXPECT_NE(text.out.find("TLS Web Server Authentication"), std::string::npos);
}
