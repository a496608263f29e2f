// Sealed sign-in bundles: the three versions' layouts and lengths, what opens
// a code-locked one, and blobs exchanged both ways with an independent
// implementation of the format (python3-cryptography).
#include <gtest/gtest.h>

#include "ChannelKeys/SignInPhrase.hpp"
#include "ChannelKeys/SignInSeal.hpp"
#include "ChannelKeysSelftest/SignInSealSelftest.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Kind = SignInSeal::Failure::Kind;

const std::string sealCode = "7K3QM-X9ZTB";

// Appends `extra` patterned bytes to the magic, so a test sets a blob's exact length while its
// body holds nothing sealed. The cast wraps at 256: the byte for i = 36 is 252, the next one is 3.
Bytes magicAnd(std::string_view magic, std::size_t extra) {
    Bytes blob(magic.begin(), magic.end());
    for (std::size_t i = 0; i < extra; ++i) blob.push_back(static_cast<std::uint8_t>(i * 7));
    return blob;
}

// What `attempt` was refused with; none when it went through.
template <typename Attempt>
std::optional<Kind> refusal(Attempt attempt) {
    try {
        attempt();
    } catch (const SignInSeal::Failure& failure) {
        // Only a Failure becomes a kind. An exception of another type passes through, and gtest
        // reports the test as failed.
        return failure.kind();
    }
    return std::nullopt;
}

// Goes through open(), which hands back raw bytes, so a blob whose text is no bundle still counts
// as not refused.
std::optional<Kind> refusalOf(ByteView blob, std::string_view passphrase = sealCode) {
    return refusal([&] { SignInSeal::open(blob, passphrase); });
}

Bytes bytesOf(std::string_view text) { return toBytes(text); }

// Builds an equal value on each call, so a test can seal one copy and compare what it opens with a
// fresh one.
SignInBundle sampleBundle() {
    SignInBundle::Cookie c{"sp_dc", "AQB0t8vJ5Yk2mPp-3x", ".spotify.com", "/", true, true, 1.9e9, "lax"};
    return SignInBundle(1'766'000'000.5, "Den", {SignInBundle::Jar{"spotify", {c}, Bytes{9, 8, 7}, std::nullopt}});
}

TEST(SignInSeal, BlobsShorterThanTheirPartsAreRefusedByLength) {
    EXPECT_EQ(refusalOf({}), Kind::notABundle);
    // The first 13 of the magic's 14 bytes.
    Bytes cut(SignInSeal::magicV3.begin(), SignInSeal::magicV3.end() - 1);
    EXPECT_EQ(refusalOf(cut), Kind::notABundle);
    // Long enough for a box, so this refusal comes from the unknown version digit and not from the
    // length.
    EXPECT_EQ(refusalOf(asBytes("ORLENSIGNINS4\n" + std::string(80, 'x'))), Kind::notABundle);
    // A version 3 body is a 32-byte field, then a box: a 12-byte nonce, the sealed text and a
    // 16-byte tag. At n = 32 the field is whole but no box follows, which still counts as
    // truncated.
    for (std::size_t n = 0; n <= 32; ++n) EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV3, n)), Kind::truncated) << n;
    // The smallest box is 12 + 16 = 28 bytes, so a body of up to 32 + 27 = 59 bytes has a box that
    // is too short.
    for (std::size_t n = 33; n <= 59; ++n) EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV3, n)), Kind::boxTooShort) << n;
    // 32 + 28 = 60 bytes make a complete box around an empty text. It passes the length checks and
    // is refused only when the tag is checked.
    EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV3, 60)), Kind::unauthenticated);
    // Version 2 refuses a malformed box before any key is derived: these
    // would take seconds otherwise.
    for (std::size_t n = 0; n <= 16; ++n) EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV2, n)), Kind::truncated) << n;
    // Version 2 puts a 16-byte salt before the same kind of box, so 16 + 27 = 43 is the longest
    // body refused for its length.
    for (std::size_t n = 17; n <= 43; ++n) EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV2, n)), Kind::boxTooShort) << n;
    // Version 1 has nothing between magic and box, so it has no truncated range: even an empty
    // body is a box that is too short.
    for (std::size_t n : {0, 27}) EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV1, n)), Kind::boxTooShort) << n;

    EXPECT_STREQ(SignInSeal::Failure(Kind::truncated).what(), "The bundle is truncated.");
    EXPECT_STREQ(SignInSeal::Failure(Kind::notABundle).what(), "Not a Orlen sign-in bundle.");
    EXPECT_STREQ(SignInSeal::Failure(Kind::boxTooShort).what(), "The sealed sign-ins are too short to open.");
    EXPECT_EQ(SignInSeal::Failure::description(Kind::randomFailed), "Could not generate a salt.");
    EXPECT_EQ(SignInSeal::Failure::description(Kind::sealFailed), "Could not seal the bundle.");
}

TEST(SignInSeal, KindsOfBlob) {
    struct Case {
        Bytes blob;
        bool codeLocked, accountHeld;
    } cases[] = {
        {magicAnd(SignInSeal::magicV1, 40), true, false}, {magicAnd(SignInSeal::magicV2, 60), true, false},
        {magicAnd(SignInSeal::magicV3, 80), false, true}, {magicAnd("ORLENSIGNINS9\n", 80), false, false},
        {Bytes{}, false, false},
    };
    // The bodies are filler that no key opens, so both answers have to come from the magic alone.
    // An unknown version and an empty blob are neither kind.
    for (auto& c : cases) {
        EXPECT_EQ(SignInSeal::isCodeLocked(c.blob), c.codeLocked);
        EXPECT_EQ(SignInSeal::isAccountHeld(c.blob), c.accountHeld);
    }
}

TEST(SignInSeal, AccountHeldBundles) {
    const std::string plain = sampleBundle().encode();
    Bytes blob = SignInSeal::sealForAccount(asBytes(plain));
    // Sealing keeps the text's length and adds 74 bytes in all. The check is fatal because the
    // offsets used below rely on this layout.
    ASSERT_EQ(blob.size(), 14 + 32 + 12 + plain.size() + 16);
    EXPECT_EQ(SignInSeal::openAccountHeld(blob), sampleBundle());
    // Any pass phrase, the empty one included, opens it.
    EXPECT_EQ(SignInSeal::open(blob, ""), bytesOf(plain));
    EXPECT_EQ(SignInSeal::openBundle(blob, "whatever"), sampleBundle());

    // One byte from each part behind the magic: the tag's last byte, the first byte of the 32-byte
    // field, the nonce's first byte (14 + 32 = 46) and the third byte of the sealed text, which
    // starts at 58.
    for (std::size_t at : {blob.size() - 1, std::size_t{14}, std::size_t{46}, std::size_t{60}}) {
        Bytes altered = blob;
        altered[at] ^= 0x80;
        // The same refusal shows in two ways: openAccountHeld() answers none, while open() throws.
        EXPECT_EQ(SignInSeal::openAccountHeld(altered), std::nullopt) << at;
        EXPECT_EQ(refusalOf(altered), Kind::unauthenticated) << at;
    }
    // Opened, but no bundle inside.
    Bytes notBundle = SignInSeal::sealForAccount(asBytes(R"({"version":1})"));
    // open() stops at the authenticated bytes and does not decode them, so it succeeds here where
    // the two calls that return a bundle cannot.
    EXPECT_EQ(SignInSeal::open(notBundle, ""), bytesOf(R"({"version":1})"));
    EXPECT_EQ(SignInSeal::openAccountHeld(notBundle), std::nullopt);
    try {
        // The seal itself holds, so the error is the decoder's DecodeError and not a Failure. The
        // next line is reached only if nothing was thrown.
        SignInSeal::openBundle(notBundle, "");
        ADD_FAILURE() << "a blob without a bundle opened as one";
    } catch (const SignInBundle::DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("\"exportedAt\" is missing"), std::string::npos) << e.what();
    }
    // A code-locked blob is no account-held one.
    EXPECT_EQ(SignInSeal::openAccountHeld(magicAnd(SignInSeal::magicV2, 80)), std::nullopt);

    Bytes two = SignInSeal::sealForAccount(asBytes(plain));
    // Bytes 14 to 57 are the 32-byte field and the nonce, compared as one run of 44 bytes.
    EXPECT_NE(Bytes(two.begin() + 14, two.begin() + 58), Bytes(blob.begin() + 14, blob.begin() + 58));
}

TEST(SignInSeal, CodeLockedBundlesOpenWithAnySpellingOfTheCode) {
    const std::string plain = sampleBundle().encode();
    Bytes blob = SignInSeal::seal(asBytes(plain), sealCode);
    // Same layout as an account-held blob, but with a 16-byte salt in place of the 32-byte field.
    ASSERT_EQ(blob.size(), 14 + 16 + 12 + plain.size() + 16);
    for (std::string_view typed : {"7k3qm-x9ztb", "7K3QM X9ZTB", " 7K3QMX9ZTB ", "7k3qmx9ztb"})
        EXPECT_EQ(SignInSeal::openBundle(blob, typed), sampleBundle()) << typed;
    // The letter O for a zero.
    Bytes zeros = SignInSeal::seal(asBytes(plain), "70000-X9ZTB");
    // Either case of the letter counts as a zero, and the missing hyphen does not matter.
    EXPECT_EQ(SignInSeal::open(zeros, "7oOoo x9ztb"), bytesOf(plain));
    // One character off.
    EXPECT_EQ(refusalOf(blob, "7K3QM-X9ZTC"), Kind::unauthenticated);
    EXPECT_STREQ(SignInSeal::Failure(Kind::unauthenticated).what(),
                 "This code or passphrase does not open these sign-ins, or they were changed.");

    // Two seals of the same text with the same code share nothing but the magic.
    Bytes again = SignInSeal::seal(asBytes(plain), sealCode);
    // Copies `count` bytes starting at `from`. The offsets follow the layout: salt at 14, nonce at
    // 14 + 16 = 30, sealed text at 30 + 12 = 42.
    auto part = [](const Bytes& b, std::size_t from, std::size_t count) {
        return Bytes(b.begin() + from, b.begin() + from + count);
    };
    EXPECT_NE(part(blob, 14, 16), part(again, 14, 16));  // salt
    EXPECT_NE(part(blob, 30, 12), part(again, 30, 12));  // nonce
    EXPECT_NE(part(blob, 42, plain.size()), part(again, 42, plain.size()));
}

TEST(SignInSeal, ACodeWithoutLettersOrDigitsIsRefused) {
    EXPECT_STREQ(SignInSeal::Failure(Kind::emptyPassphrase).what(),
                 "The code or passphrase is empty once spaces and punctuation are left out.");
    for (std::string_view typed : {"", "---   ---", " - _ !"}) {
        // Uses refusal() directly because refusalOf() only opens, and sealing must turn down the
        // same phrases.
        EXPECT_EQ(refusal([&] { SignInSeal::seal(asBytes("x"), typed); }), Kind::emptyPassphrase) << typed;
        // Refused before any key is derived, even for a well-formed box.
        EXPECT_EQ(refusalOf(magicAnd(SignInSeal::magicV2, 60), typed), Kind::emptyPassphrase) << typed;
    }
    // A legacy blob tries the phrase as typed before its (empty) normal form.
    Bytes legacy(SignInSeal::magicV1.begin(), SignInSeal::magicV1.end());
    // Built by hand, since seal() writes version 2 and refuses this phrase. keyV1() takes the
    // phrase exactly as given.
    Bytes box = SignInSeal::sealBox(asBytes("legacy"), SignInSeal::keyV1("!!!"));
    legacy.insert(legacy.end(), box.begin(), box.end());
    EXPECT_EQ(SignInSeal::open(legacy, "!!!"), bytesOf("legacy"));
    // The phrase as typed does not fit, and its normal form is empty, so there is no second key to
    // try. The refusal is therefore emptyPassphrase and not unauthenticated.
    EXPECT_EQ(refusalOf(legacy, "?"), Kind::emptyPassphrase);
    EXPECT_EQ(refusalOf(legacy, ""), Kind::emptyPassphrase);
}

// Seals under `phrase` without normalizing it, so the caller decides whether the blob belongs to
// an exact spelling or to a normal form.
Bytes legacyBlob(const std::string& plain, std::string_view phrase) {
    Bytes blob(SignInSeal::magicV1.begin(), SignInSeal::magicV1.end());
    Bytes box = SignInSeal::sealBox(asBytes(plain), SignInSeal::keyV1(phrase));
    blob.insert(blob.end(), box.begin(), box.end());
    return blob;
}

TEST(SignInSeal, LegacyBlobsOpenWithTheExactPhraseOrItsNormalForm) {
    const std::string plain = sampleBundle().encode();
    Bytes exact = legacyBlob(plain, "Correct Horse, Battery!");
    EXPECT_EQ(SignInSeal::openBundle(exact, "Correct Horse, Battery!"), sampleBundle());
    // Both attempts miss: the phrase as typed differs from the sealed spelling, and so does its
    // normal form. Normalizing cannot bring back the lost punctuation and case.
    EXPECT_EQ(refusalOf(exact, "correct horse battery"), Kind::unauthenticated);
    Bytes normal = legacyBlob(plain, SignInPhrase::normalize("Correct Horse, Battery!"));
    // The typed spelling fails first, then its normal form matches the one the blob was sealed
    // with.
    EXPECT_EQ(SignInSeal::openBundle(normal, "correct-horse battery"), sampleBundle());
    EXPECT_EQ(SignInSeal::openBundle(normal, "Correct Horse, Battery!"), sampleBundle());
}

// The oracle: an independent implementation of the format in Python.
class SignInSealOracle : public ::testing::Test {
protected:
    // Runs before each oracle test. A fatal failure here makes gtest skip the test body, so a
    // missing package shows up as this one message and not as a string of failed exchanges.
    void SetUp() override {
        auto probe = test::run({"/usr/bin/python3", "-c", "import cryptography"});
        ASSERT_EQ(probe.status, 0) << "python3-cryptography is missing (scripts/packages/signins.txt): " << probe.err;
    }
    // gtest builds a new fixture for each test, so this initializer runs once per test.
    std::filesystem::path folder = test::freshFolder("seal-oracle");
    std::string script = (test::sourceDir() / "tests/ChannelKeys/oracle/sign_in_seal_oracle.py").string();

    // The oracle's blob of `plain`.
    Bytes oracleSeal(int version, const std::string& secret, const std::string& plain) {
        test::writeFile(folder / "plain", plain);
        auto r = test::run({"/usr/bin/python3", script, "seal", std::to_string(version), secret,
                            (folder / "plain").string(), (folder / "blob").string()});
        // Not an ASSERT, because gtest's fatal checks only compile in functions that return void.
        EXPECT_EQ(r.status, 0) << r.err;
        return toBytes(test::slurp(folder / "blob"));
    }
    // What the oracle opens of `blob`, or none.
    std::optional<std::string> oracleOpen(const std::string& secret, const Bytes& blob) {
        test::writeFile(folder / "sealed", textOf(blob));
        // Calls within a test share this path, so an earlier result is removed before it could be
        // read as the output of a later call.
        std::filesystem::remove(folder / "opened");
        auto r = test::run({"/usr/bin/python3", script, "open", secret, (folder / "sealed").string(),
                            (folder / "opened").string()});
        // Any non-zero exit status counts as a refusal, whatever its cause.
        if (r.status != 0) return std::nullopt;
        return test::slurp(folder / "opened");
    }
};

TEST_F(SignInSealOracle, TheOraclesBlobsOpenHere) {
    const std::string plain = sampleBundle().encode();
    EXPECT_EQ(SignInSeal::openAccountHeld(oracleSeal(3, "", plain)), sampleBundle());
    // The oracle derives from the code's normal form, as a peer does.
    Bytes locked = oracleSeal(2, "7K3QMX9ZTB", plain);
    EXPECT_EQ(SignInSeal::openBundle(locked, "7k3qm-x9ztb"), sampleBundle());
    EXPECT_EQ(refusalOf(locked, "7k3qm-x9ztc"), Kind::unauthenticated);
    EXPECT_EQ(SignInSeal::openBundle(oracleSeal(1, "Pass Phrase!", plain), "Pass Phrase!"), sampleBundle());
    // Sealed under the normal form, so the phrase as typed fails and the second attempt, with its
    // normal form, opens it.
    EXPECT_EQ(SignInSeal::openBundle(oracleSeal(1, "PASSPHRASE", plain), "pass phrase"), sampleBundle());
}

TEST_F(SignInSealOracle, OurBlobsOpenThere) {
    const std::string plain = sampleBundle().encode();
    EXPECT_EQ(oracleOpen("", SignInSeal::sealForAccount(asBytes(plain))), plain);
    Bytes locked = SignInSeal::seal(asBytes(plain), "7k3qm x9ztb");
    // seal() was given a lower-case spelling with a space, yet the oracle opens the blob with the
    // normal form, so seal() must normalize before it derives the key.
    EXPECT_EQ(oracleOpen("7K3QMX9ZTB", locked), plain);
    EXPECT_EQ(oracleOpen("7k3qm x9ztb", locked), std::nullopt);  // only the normal form is the password
    EXPECT_EQ(oracleOpen("Pass Phrase!", legacyBlob(plain, "Pass Phrase!")), plain);
}

TEST(SignInSeal, SelfTest) { EXPECT_EQ(SignInSealSelftest::selftest(), std::vector<std::string>{}); }

}  // namespace
}  // namespace orlen
