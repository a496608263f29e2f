/*
 * Runs the identity store on real files: a first load creates and saves an identity, later loads
 * must return the same fingerprint, and a file that is damaged or cannot be read must raise an
 * IdentityError. An identity can also come in from a PKCS#12 file, which has to keep its
 * certificate unchanged. The fingerprint is what ties these paths together, as it changes with any
 * byte of the certificate. The Base64 coder is tested at the end, on its own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ControlIdentity/IdentityStore.hpp"
#include "Core/Base64.hpp"
#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {
// Returns the error's text for comparison. A load that succeeds returns "loaded", which matches no
// expected message, so the caller's check fails with a readable reason.
std::string damagedText(const fs::path& dir) {
    try {
        InMemoryIdentity::load(dir, "x");
    } catch (const IdentityError& e) {
        EXPECT_EQ(e.kind(), IdentityError::Kind::damaged);
        return e.what();
    }
    return "loaded";
}
}  // namespace

TEST(IdentityStore, MakesStoresAndLoadsTheSameIdentity) {
    // The support folder is left for load to make, which is why its mode can be checked below.
    fs::path dir = test::freshFolder("id") / "support";
    auto made = InMemoryIdentity::load(dir, "Orlen Remote (test)");
    EXPECT_EQ(made.note, "created (ec)");
    EXPECT_EQ(made.fingerprint.size(), 64u);
    struct stat st{};
    ASSERT_EQ(stat((dir / "remote-identity.json").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the owner's read and
    // write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto text = *AtomicFile::read(dir / "remote-identity.json");
    // The name counts only when a certificate is made; here the stored one wins, as the equal
    // fingerprints show.
    auto again = InMemoryIdentity::load(dir, "ignored");
    EXPECT_EQ(again.note, "loaded (ec)");
    EXPECT_EQ(again.fingerprint, made.fingerprint);
    EXPECT_EQ(*AtomicFile::read(dir / "remote-identity.json"), text);  // a load never rewrites
    auto content = IdentityFile::decode(text);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->key.size(), 97u);
    EXPECT_EQ(content->key[0], 0x04);
    // Any "v" loads.
    content->v = 7;
    // Key and certificate go back as they were, so the fingerprint can differ only if the changed
    // version makes load build a new identity.
    ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.json", content->encode(), 0600));
    EXPECT_EQ(InMemoryIdentity::load(dir, "x").fingerprint, made.fingerprint);
}

TEST(IdentityStore, DamagedFilesNameTheirDamage) {
    fs::path dir = test::freshFolder("damaged");
    auto made = InMemoryIdentity::load(dir, "a");
    auto good = *IdentityFile::decode(*AtomicFile::read(dir / "remote-identity.json"));
    // A second, sound identity supplies a certificate that does not belong to the first one's key.
    auto other = InMemoryIdentity::load(test::freshFolder("other"), "b");
    // The first four files fail while being decoded and share one message. The last decodes well
    // and fails only when its key is held against the certificate, so it has its own.
    struct Case {
        std::string file;
        std::string want;
    } cases[] = {
        {"{}", "stored identity is damaged: unreadable"},
        {"not json", "stored identity is damaged: unreadable"},
        {R"({"v":1,"type":"ec","key":"%%%","cert":"AAAA"})", "stored identity is damaged: unreadable"},
        {R"({"v":"1","type":"ec","key":"","cert":""})", "stored identity is damaged: unreadable"},
        {IdentityFile{1, "ec", good.key, other.identity->certDER}.encode(),
         "stored identity is damaged: SecIdentityCreate returned nil (key does not match certificate)"},
    };
    for (auto& c : cases) {
        // Each row replaces the whole file, so no damage carries over to the next.
        ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.json", c.file, 0600));
        EXPECT_EQ(damagedText(dir), c.want) << c.file;
    }
}

TEST(IdentityStore, AFileThatExistsButCannotBeReadIsNeverReplaced) {
    fs::path dir = test::freshFolder("unreadable");
    // Permission bits would not stop a test run as root; reading a directory as a file fails for
    // every user.
    fs::create_directories(dir / "remote-identity.json");  // exists, but reading it fails
    try {
        InMemoryIdentity::load(dir, "x");
        FAIL() << "a new identity replaced one that could not be read";
    } catch (const IdentityError& e) {
        // Kind io, not damaged: the content was never seen, so nothing can be said about it.
        EXPECT_EQ(e.kind(), IdentityError::Kind::io);
        // Only part of the message is matched, leaving the rest of the wording free.
        EXPECT_NE(std::string(e.what()).find("cannot be read"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_directory(dir / "remote-identity.json"));
}

TEST(IdentityStore, AdoptingAPKCS12IdentityKeepsItsCertificateBytes) {
    fs::path dir = test::freshFolder("p12");
    auto key = dir / "k.pem", crt = dir / "c.crt", p12 = dir / "remote-identity.p12";
    // The key is written without a passphrase (-nodes), so the exports below can read it
    // unattended.
    ASSERT_EQ(test::run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key.string(), "-out", crt.string(), "-days", "3650", "-subj", "/CN=old"})
                  .status,
              0);
    // Each list holds the key cipher, the certificate cipher and the MAC digest, in that order.
    // Both the older SHA-1 with 3DES and the newer AES with SHA-256 have to import.
    for (auto pbe : {std::vector<std::string>{"PBE-SHA1-3DES", "PBE-SHA1-3DES", "sha1"},
                     std::vector<std::string>{"AES-256-CBC", "AES-256-CBC", "sha256"}}) {
        auto r = test::run({"/usr/bin/openssl", "pkcs12", "-export", "-inkey", key.string(), "-in", crt.string(), "-out",
                            p12.string(), "-name", "old", "-passout", "pass:secret", "-keypbe", pbe[0], "-certpbe", pbe[1],
                            "-macalg", pbe[2]});
        ASSERT_EQ(r.status, 0) << r.err;
        auto bytes = *AtomicFile::read(p12);
        auto imported = PKCS12MemoryIdentity::importToMemory(Bytes(bytes.begin(), bytes.end()), "secret");
        fs::path target = test::freshFolder("adopted");
        auto made = InMemoryIdentity::adopt(*imported, target);
        EXPECT_EQ(made.note, "migrated (ec), fingerprint kept");
        // Worked out from the .crt file by outside tools, so a certificate encoded anew during
        // import or adoption would show as a different fingerprint.
        auto fp = test::run({"/bin/sh", "-c", "openssl x509 -in '" + crt.string() + "' -outform DER | sha256sum"});
        EXPECT_EQ(fp.out.substr(0, 64), made.fingerprint);
        // Loading from the target folder shows that adopt saved the identity as well as returning
        // it.
        EXPECT_EQ(InMemoryIdentity::load(target, "x").fingerprint, made.fingerprint);
        try {
            PKCS12MemoryIdentity::importToMemory(Bytes(bytes.begin(), bytes.end()), "wrong");
            FAIL();
        } catch (const IdentityError& e) {
            // rfind with position 0 tests for a prefix; the status number after it is left open.
            EXPECT_EQ(std::string(e.what()).rfind("SecPKCS12Import(kSecImportToMemoryOnly): OSStatus ", 0), 0u) << e.what();
        }
    }
}

TEST(Base64, StrictStandardAlphabetAndTheUrlForm) {
    EXPECT_EQ(Base64::encode(toBytes("ab")), "YWI=");
    EXPECT_EQ(Base64::decode("YWI="), toBytes("ab"));
    EXPECT_EQ(Base64::decode("YWJj"), toBytes("abc"));
    // In turn: padding missing, padding inside the group, data after the padding, a character of
    // the URL alphabet, a line break, and padding alone.
    for (auto bad : {"YWI", "YW=I", "YWI=YWI=", "Y-I=", "YWJ\n", "===="}) EXPECT_FALSE(Base64::decode(bad)) << bad;
    // These bits split into 62, 63 and 60, which are +, / and 8. The first two are just the
    // characters in which the alphabets differ.
    Bytes odd{0xfb, 0xff};
    EXPECT_EQ(Base64::encode(odd), "+/8=");
    EXPECT_EQ(Base64::encodeURL(odd), "-_8");
    EXPECT_EQ(Base64::decodeURL("-_8"), odd);
    // The URL decoder also takes the standard alphabet and padding, while the strict one above
    // refuses the URL form.
    EXPECT_EQ(Base64::decodeURL("+/8="), odd);
}
