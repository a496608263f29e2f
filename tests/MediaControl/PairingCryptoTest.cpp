// Pairing codes, keys and proofs, the pairing messages, and the byte helpers
// they travel with.
#include <gtest/gtest.h>

#include <set>

#include "MediaControl/AccountPairingCode.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlKeyDerivation.hpp"
#include "MediaControl/PairingCode.hpp"
#include "MediaControl/PairingMessages.hpp"
#include "MediaControl/PairingStore.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

// The first three bytes split into the six-bit values 62, 63, 62, 63, the two places where the
// standard and URL alphabets differ. Five bytes leave two over, so the standard form ends in one
// "=" that the URL form drops.
TEST(ControlBytes, Base64UrlWritesWithoutPaddingAndReadsLeniently) {
    const Bytes data = {0xfb, 0xff, 0xbf, 0x00, 0x10};
    EXPECT_EQ(ControlBytes::base64Encoded(data), "+/+/ABA=");
    EXPECT_EQ(ControlBytes::base64URLEncoded(data), "-_-_ABA");
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    };
    // The reader takes either alphabet, with full, partial or no padding ("QQ=" has one "=" of
    // two). Anything else gives an empty optional, not a partial result. Empty text is valid and
    // gives zero bytes, which differs from a refusal. "QUJDR" fails because its fifth character
    // carries six bits, too few for a byte.
    const Case cases[] = {
        {"-_-_ABA", data},
        {"+/+/ABA=", data},   // standard with padding
        {"+/+/ABA", data},    // standard without padding
        {"", Bytes{}},
        {"QQ", Bytes{'A'}},
        {"QQ=", Bytes{'A'}},
        {"Q", std::nullopt},       // a length leaving 1 after division by 4
        {"QUJDR", std::nullopt},
        {"QQ==QQ==", std::nullopt},
        {"QU JD", std::nullopt},   // white space
        {"QUJD\n", std::nullopt},
        {"QUJ*", std::nullopt},
        {"====", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ControlBytes::fromBase64URL(c.text), c.bytes) << c.text;
    // Lengths 0 to 39 cover each remainder after division by 3, so the round trip runs with no,
    // one and two padding characters, and with empty input.
    for (size_t n = 0; n < 40; ++n) {
        Bytes random = ControlBytes::random(n);
        ASSERT_EQ(random.size(), n);
        EXPECT_EQ(ControlBytes::fromBase64URL(ControlBytes::base64URLEncoded(random)), random);
        EXPECT_EQ(ControlBytes::fromBase64(ControlBytes::base64Encoded(random)), random);
    }
    // 16 bytes are 128 bits; at six bits a character that takes 22 characters without padding.
    EXPECT_EQ(ControlBytes::base64URLEncoded(ControlBytes::random(16)).size(), 22u);
    EXPECT_NE(ControlBytes::random(16), ControlBytes::random(16));
}

// These are the well-known SHA-256 values for the empty input and for "abc". The second shows that
// the key hash is the plain digest of the key bytes, with no salt or prefix.
TEST(ControlBytes, DigestsAreLowerCaseHex) {
    EXPECT_EQ(SHA256Digest::of(std::string_view("")).hexString(),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Pairing::keyHashOf(toBytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Equal inputs give equal keys, so two sides holding the code and both nonces reach the same key
// without sending it. The nonces have the same length, so the swapped call differs in order alone;
// both sides must therefore pass the client nonce first.
TEST(ControlKeyDerivation, KeysDependOnCodeAndNonceOrder) {
    Bytes client = ControlBytes::random(16), server = ControlBytes::random(16);
    Bytes phone = ControlKeyDerivation::derive("042517", client, server);
    Bytes mac = ControlKeyDerivation::derive("042517", client, server);
    EXPECT_EQ(phone.size(), 32u);
    EXPECT_EQ(phone, mac);
    EXPECT_NE(ControlKeyDerivation::derive("042517", server, client), phone);
    EXPECT_NE(ControlKeyDerivation::derive("042518", client, server), phone);
}

// The proof is bound to the key and the server nonce: a key from a code one digit off, or another
// nonce, makes the same 32 bytes invalid. Fixed nonces keep the inputs the same on each run.
TEST(ControlKeyDerivation, OnlyTheExact32ProofBytesAreValid) {
    Bytes key = ControlKeyDerivation::derive("123456", Bytes(8, 1), Bytes(16, 2));
    Bytes server(16, 2);
    Bytes proof = ControlKeyDerivation::confirmProof(key, server);
    ASSERT_EQ(proof.size(), 32u);
    EXPECT_TRUE(ControlKeyDerivation::isValidProof(proof, key, server));

    // The short proof is a prefix of the right one, and the long one has the right one as its
    // prefix, so a comparison over the common length would accept both. The flipped one differs in
    // the lowest bit of the last byte, which a comparison that stops early would miss.
    Bytes shortProof(proof.begin(), proof.end() - 1);
    Bytes longProof = proof;
    longProof.push_back(0);
    Bytes flipped = proof;
    flipped[31] ^= 1;
    for (const Bytes& bad : {shortProof, longProof, flipped, Bytes{}})
        EXPECT_FALSE(ControlKeyDerivation::isValidProof(bad, key, server));
    EXPECT_FALSE(ControlKeyDerivation::isValidProof(proof, ControlKeyDerivation::derive("123457", Bytes(8, 1), Bytes(16, 2)), server));
    EXPECT_FALSE(ControlKeyDerivation::isValidProof(proof, key, Bytes(16, 3)));

    // A proof sent as padded standard base64 reads as the same bytes.
    EXPECT_EQ(ControlBytes::fromBase64URL(ControlBytes::base64Encoded(proof)), proof);
    // 32 bytes are 256 bits, which need 43 characters of six bits once the padding is dropped.
    EXPECT_EQ(ControlBytes::base64URLEncoded(proof).size(), 43u);
}

// The code has a fixed length whatever the secret's size; even an empty secret gives 64 digits, so
// getting a code does not prove that a secret was present.
TEST(AccountPairingCode, Is64LowerCaseHexDigits) {
    for (const Bytes& secret : {Bytes{}, Bytes(1, 0), ControlBytes::random(32), ControlBytes::random(200)}) {
        std::string code = AccountPairingCode::code(secret);
        ASSERT_EQ(code.size(), 64u);
        EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos) << code;
    }
    EXPECT_NE(AccountPairingCode::code(Bytes(32, 1)), AccountPairingCode::code(Bytes(32, 2)));
}

// Codes are text, so 42 has to come out as "000042"; the size check fails if leading zeros are
// lost. The issue time and lifetime passed to mint are stored unchanged.
TEST(PairingCode, MintsSixDigitsUniformly) {
    std::set<std::string> seen;
    int firstDigit[10] = {};
    for (int i = 0; i < 5000; ++i) {
        PairingCode c = PairingCode::mint(100, 60);
        ASSERT_EQ(c.digits.size(), 6u);
        ASSERT_EQ(c.digits.find_first_not_of("0123456789"), std::string::npos) << c.digits;
        EXPECT_EQ(c.issuedAt, 100);
        EXPECT_EQ(c.lifetime, 60);
        seen.insert(c.digits);
        ++firstDigit[c.digits[0] - '0'];
    }
    // 5000 draws from a million codes should repeat only about 12 times, so 4900 distinct codes
    // leaves wide room for chance. Each first digit is expected 500 times with a spread of about
    // 21, which puts the floor of 350 some seven spreads below.
    EXPECT_GT(seen.size(), 4900u);
    // Leading zeros are kept: about a tenth of the codes start with "0".
    for (int d = 0; d < 10; ++d) EXPECT_GT(firstDigit[d], 350) << d;
}

// The live span includes its start and excludes its end: with issue at 1000 and lifetime 60,
// 1059.999 is live and 1060 is not. Times before the issue are refused too, so a clock that has
// gone back does not make a code live.
TEST(PairingCode, IsLiveFromIssueUntilJustBeforeItsLifetimeEnds) {
    PairingCode code{"000000", 1000, 60};
    const std::pair<double, bool> cases[] = {
        {1000, true}, {1059.999, true}, {1060, false}, {1061, false}, {999, false}, {999.999, false},
    };
    for (const auto& [at, live] : cases) EXPECT_EQ(code.isLive(at), live) << at;
}

// An absent optional is left out of the object, not written as null, so the first comparison would
// fail on an extra certFingerprint member.
TEST(PairingMessages, EncodeWithoutAbsentOptionalsAndDecodeStrictly) {
    PairStartResponse start{"AAECAwQFBgcICQoLDA0ODw", std::nullopt, "Living room"};
    EXPECT_EQ(start.toJson(), (Json{{"serverNonce", "AAECAwQFBgcICQoLDA0ODw"}, {"macName", "Living room"}}));
    start.certFingerprint = std::string(64, 'a');
    EXPECT_EQ(PairStartResponse::fromJson(start.toJson()), start);

    PairConfirmRequest confirm{"phone-1", "AAECAwQFBgcICQoLDA0ODw", "proof", std::nullopt};
    EXPECT_FALSE(confirm.toJson().contains("mode"));
    EXPECT_FALSE(confirm.isAccountMode());
    // The exact word "account" turns account mode on; a missing mode or any other spelling tested
    // here does not. Such other words are still decoded and kept, so an unknown mode is no
    // decoding error.
    for (const auto& [mode, account] : std::vector<std::pair<std::string, bool>>{{"account", true}, {"Account", false}, {"code", false}}) {
        confirm.mode = mode;
        EXPECT_EQ(confirm.isAccountMode(), account) << mode;
        EXPECT_EQ(PairConfirmRequest::fromJson(confirm.toJson()), confirm);
    }
    // Unknown members are ignored, so a sender may add fields without breaking this reader.
    EXPECT_EQ(PairConfirmResponse::fromJson(Json{{"paired", true}, {"macName", "M"}, {"extra", 1}}), (PairConfirmResponse{true, "M"}));

    // A missing member, a wrong type, null or a value that is no object each give an empty
    // optional, not an exception. The same strictness covers optional members: mode may be absent,
    // but the number 1 is refused.
    const Json refused[] = {
        Json{{"clientNonce", "x"}, {"deviceId", "d"}},                          // no deviceName
        Json{{"clientNonce", 5}, {"deviceId", "d"}, {"deviceName", "n"}},       // wrong type
        Json{{"clientNonce", nullptr}, {"deviceId", "d"}, {"deviceName", "n"}},
        Json::array(),
    };
    for (const auto& j : refused) EXPECT_FALSE(PairStartRequest::fromJson(j)) << j.dump();
    EXPECT_FALSE(PairConfirmResponse::fromJson(Json{{"paired", "yes"}, {"macName", "M"}}));
    EXPECT_FALSE(PairConfirmRequest::fromJson(Json{{"deviceId", "d"}, {"serverNonce", "s"}, {"proof", "p"}, {"mode", 1}}));
}

// validated() returns the decoded nonce or throws. The nonce needs at least 8 decoded bytes, the
// device id and name may not be empty, and the name may have at most 128 characters. That limit
// counts characters: 128 of them in 384 bytes pass, while 129 in 258 bytes do not.
TEST(PairingMessages, StartRequestRules) {
    std::string longName;
    for (int i = 0; i < 129; ++i) longName += "\xC3\xA9";  // 129 characters
    std::string fullName;
    for (int i = 0; i < 128; ++i) fullName += "e\xCC\x81";  // 128 characters, 384 bytes
    struct Case {
        PairStartRequest request;
        std::optional<ControlError> error;
    };
    const Case cases[] = {
        {{"ESIzRFVmd4g", "phone", "Anna"}, std::nullopt},                                   // 11 characters, 8 bytes
        {{"ESIzRFVmd4g=", "phone", "Anna"}, std::nullopt},                                  // padded
        {{"ESIzRFVmdw", "phone", "Anna"}, ControlError::malformedRequest("clientNonce")},  // 10 characters, 7 bytes
        {{"ESIzRFVmd", "phone", "Anna"}, ControlError::malformedRequest("clientNonce")},   // never decodes
        {{"", "phone", "Anna"}, ControlError::malformedRequest("clientNonce")},
        {{"ESIzRFVmd4g", "", "Anna"}, ControlError::malformedRequest("device")},
        {{"ESIzRFVmd4g", "phone", ""}, ControlError::malformedRequest("device")},
        {{"ESIzRFVmd4g", "phone", longName}, ControlError::malformedRequest("device")},
        {{"ESIzRFVmd4g", fullName, fullName}, std::nullopt},
    };
    for (const auto& c : cases) {
        // This stays empty when the request is accepted, so the one comparison below checks both
        // whether it was refused and with which error.
        std::optional<ControlError> got;
        try {
            Bytes nonce = c.request.validated();
            EXPECT_GE(nonce.size(), 8u);
        } catch (const ControlError& e) {
            got = e;
        }
        EXPECT_EQ(got, c.error) << c.request.clientNonce << " / " << c.request.deviceId.size();
    }
}

}  // namespace
}  // namespace orlen
