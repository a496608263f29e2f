// The committed vectors of the control protocol's cryptography (signing
// strings and signatures, pairing keys and proofs, account codes) against this
// implementation and against an independent reference (Python's hmac and
// hashlib, and the openssl command for HKDF).
#include <gtest/gtest.h>

#include <fstream>

#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "MediaControl/AccountPairingCode.hpp"
#include "MediaControl/ControlKeyDerivation.hpp"
#include "MediaControl/ControlProtocolLabels.hpp"
#include "MediaControl/ControlSignature.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "support/TestEnv.hpp"
#include "VectorFiles.hpp"

namespace orlen {
namespace {

using Json = nlohmann::json;

constexpr const char* kControlVectors = "control_vectors.json";
using test::fromHex;

TEST(ControlVectors, LabelsAreTheOnesInTheHeader) {
    Json labels = test::vectors(kControlVectors)["labels"];
    EXPECT_EQ(labels["keyDerivationInfo"], std::string(ControlProtocolLabels::keyDerivationInfo));
    EXPECT_EQ(labels["proofLabel"], std::string(ControlProtocolLabels::proofLabel));
    EXPECT_EQ(labels["accountCodeLabel"], std::string(ControlProtocolLabels::accountCodeLabel));
    ByteView info = ControlKeyDerivation::info();
    EXPECT_EQ(std::string(info.begin(), info.end()), "orlen-pairkey-v1");
}

TEST(ControlVectors, SigningMatchesTheCommittedValues) {
    const Json all = test::vectors(kControlVectors);
    for (const auto& v : all["signing"]) {
        SCOPED_TRACE(v["note"].get<std::string>());
        Bytes key = fromHex(v["keyHex"]);
        std::string method = v["method"], path = v["path"], nonce = v["nonce"], body = v["body"];
        std::int64_t ts = v["ts"];
        EXPECT_EQ(ControlSignature::signingString(method, path, ts, nonce, body), v["signingString"].get<std::string>());
        EXPECT_EQ(ControlSignature::sign(key, method, path, ts, nonce, body), v["signature"].get<std::string>());
        RequestSigner signer("phone-1", key, [] { return 0.0; });
        auto headers = signer.headers(method, path, body, ts, nonce);
        EXPECT_EQ(headers["X-Orlen-Sig"], v["signature"].get<std::string>());
        EXPECT_EQ(headers["X-Orlen-Ts"], std::to_string(ts));
    }
}

TEST(ControlVectors, PairingKeysProofsAndAccountCodesMatchTheCommittedValues) {
    Json all = test::vectors(kControlVectors);
    for (const auto& v : all["pairing"]) {
        SCOPED_TRACE(v["note"].get<std::string>());
        Bytes client = fromHex(v["clientNonceHex"]), server = fromHex(v["serverNonceHex"]);
        Bytes key = ControlKeyDerivation::derive(v["code"].get<std::string>(), client, server);
        EXPECT_EQ(ControlBytes::hex(key), v["keyHex"].get<std::string>());
        Bytes proof = ControlKeyDerivation::confirmProof(key, server);
        EXPECT_EQ(ControlBytes::hex(proof), v["proofHex"].get<std::string>());
        EXPECT_TRUE(ControlKeyDerivation::isValidProof(proof, key, server));
    }
    for (const auto& v : all["account"])
        EXPECT_EQ(AccountPairingCode::code(fromHex(v["secretHex"])), v["code"].get<std::string>());
}

TEST(ControlVectors, AnIndependentReferenceAgreesWithTheCommittedValues) {
    auto result = test::run({"/usr/bin/python3", (test::sourceDir() / "tests/MediaControl/control_oracle.py").string(),
                             test::vectorFile(kControlVectors).string()});
    ASSERT_EQ(result.status, 0) << result.err;
    Json oracle = Json::parse(result.out);
    Json all = test::vectors(kControlVectors);
    ASSERT_EQ(oracle["signing"].size(), all["signing"].size());
    for (size_t i = 0; i < all["signing"].size(); ++i) {
        EXPECT_EQ(oracle["signing"][i]["signingString"], all["signing"][i]["signingString"]);
        EXPECT_EQ(oracle["signing"][i]["signature"], all["signing"][i]["signature"]);
    }
    ASSERT_EQ(oracle["pairing"].size(), all["pairing"].size());
    for (size_t i = 0; i < all["pairing"].size(); ++i) {
        EXPECT_EQ(oracle["pairing"][i]["keyHex"], all["pairing"][i]["keyHex"]);
        EXPECT_EQ(oracle["pairing"][i]["proofHex"], all["pairing"][i]["proofHex"]);
    }
    ASSERT_EQ(oracle["account"].size(), all["account"].size());
    for (size_t i = 0; i < all["account"].size(); ++i) EXPECT_EQ(oracle["account"][i]["code"], all["account"][i]["code"]);
}

TEST(ControlVectors, TheOpensslCommandDerivesTheSameCodeModeKey) {
    const Json all = test::vectors(kControlVectors);
    const Json& v = all["pairing"][0];
    auto result = test::run({"/usr/bin/openssl", "kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                             "key:" + v["code"].get<std::string>(), "-kdfopt",
                             "hexsalt:" + v["clientNonceHex"].get<std::string>() + v["serverNonceHex"].get<std::string>(),
                             "-kdfopt", "info:" + std::string(ControlProtocolLabels::keyDerivationInfo), "HKDF"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string hex;
    for (char c : result.out)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
    EXPECT_EQ(hex, v["keyHex"].get<std::string>());
}

TEST(ControlVectors, TheQueryOfTheTargetIsCoveredBySignature) {
    // The same request with and without its query must not share a signature:
    // a verifier handed the stripped path refuses a signature over the target.
    const Json all = test::vectors(kControlVectors);
    const Json& s = all["signing"];
    EXPECT_EQ(s[1]["path"], "/control/v1/state");
    EXPECT_EQ(s[2]["path"], "/control/v1/state?verbose=1");
    EXPECT_NE(s[1]["signature"], s[2]["signature"]);
}

}  // namespace
}  // namespace orlen
