// HKDF-SHA256 and PBKDF2-HMAC-SHA256 against their published test vectors.
#include <gtest/gtest.h>

#include "Core/Hex.hpp"
#include "Core/KeyDerivation.hpp"

using namespace orlen;

namespace {
Bytes hexBytes(std::string_view hex) { return *Hex::decode(hex); }
}  // namespace

TEST(KeyDerivation, HkdfMatchesRfc5869) {
    // RFC 5869 test cases 1 and 3 (the latter with empty salt and info).
    auto ikm = hexBytes("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
    EXPECT_EQ(Hex::encode(KeyDerivation::hkdfSha256(ikm, hexBytes("000102030405060708090a0b0c"),
                                                    hexBytes("f0f1f2f3f4f5f6f7f8f9"), 42)),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    EXPECT_EQ(Hex::encode(KeyDerivation::hkdfSha256(ikm, {}, {}, 42)),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(KeyDerivation, Pbkdf2MatchesPublishedVectors) {
    struct Case {
        std::string_view password, salt;
        std::uint32_t rounds;
        std::string_view key;
    } cases[] = {
        {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Hex::encode(KeyDerivation::pbkdf2Sha256(asBytes(c.password), asBytes(c.salt), c.rounds)), c.key)
            << c.rounds;
    // A short salt and an empty password derive too: the format decides what it accepts.
    EXPECT_EQ(KeyDerivation::pbkdf2Sha256({}, asBytes("s"), 2).size(), 32u);
}
