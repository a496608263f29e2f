/*
 * Checks how an envelope blob is recognised, refused and written. Decoding has two outcomes: bytes
 * that begin with the sealed magic come back untouched as raw sign-ins, and other input must parse
 * as a JSON object whose format is orlenenv1. Refusals are compared by the start of their
 * description, and the encoding test pins parts of the written text before decoding it again.
 */
#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"

namespace orlen {
namespace {

using test::ledgerRefusal;

std::string magic() { return std::string(LedgerEnvelope::kSealedMagic); }

TEST(LedgerEnvelope, BareSigninBundlesComeBackWhole) {
    // The refusal table below cuts the magic to 13 bytes and counts on that being one byte short,
    // so the length is pinned first.
    ASSERT_EQ(magic().size(), 14u);
    EXPECT_EQ(LedgerEnvelope::decode(magic()), LedgerEnvelope::Decoded(LedgerEnvelope::RawSignins{magic()}));
    // The explicit length of 11 keeps the leading NUL byte, at which a plain C string would end.
    std::string withTail = magic() + std::string("\x00\xff not json", 11);
    EXPECT_EQ(LedgerEnvelope::decode(withTail), LedgerEnvelope::Decoded(LedgerEnvelope::RawSignins{withTail}));
}

TEST(LedgerEnvelope, Refusals) {
    struct Case {
        const char* name;
        std::string blob;
        std::string prefix;  // of the description
    };
    // Both follows get the id a-1 although their times are 1 and 2. The document can still be
    // built and written, so the duplicate is refused by decode.
    LedgerDocument dup({test::follow("a", 1, 1, 1), test::follow("a", 1, 2, 1)}, {}, {});
    const std::vector<Case> cases = {
        {"13 bytes of the magic", magic().substr(0, 13), "corrupt blob: envelope: "},
        {"empty", "", "corrupt blob: envelope: "},
        {"version-2 magic", "ORLENSIGNINS2\nxyz", "corrupt blob: envelope: "},
        {"not an object", "[]", "corrupt blob: envelope: "},
        {"no format", R"({"signins":"x"})", "corrupt blob: envelope: "},
        {"signins not text", R"({"format":"orlenenv1","signins":3})", "corrupt blob: envelope: "},
        {"ledger without its shape", R"({"format":"orlenenv1","ledger":{"format":"orlenledger2"}})", "corrupt blob: envelope: "},
        {"other format", R"({"format":"orlenenv2","ledger":)" + LedgerDocument({}, {}, {}).canonicalJSON() + "}",
         "unknown envelope format \"orlenenv2\""},
        {"duplicate id inside", R"({"format":"orlenenv1","signins":"s","ledger":)" + dup.canonicalJSON() + "}",
         "duplicate op id \"a-1\" in one document"},
    };
    for (const auto& c : cases) {
        // A blob that decodes gives "" here and fails, since no prefix in the table is empty.
        std::string got = ledgerRefusal([&] { LedgerEnvelope::decode(c.blob); });
        EXPECT_TRUE(got.starts_with(c.prefix)) << c.name << ": " << got;
    }
}

TEST(LedgerEnvelope, EncodeSortsKeysAndEscapesSlashes) {
    EXPECT_EQ(LedgerEnvelope(std::nullopt, std::nullopt).encode(), R"({"format":"orlenenv1"})");
    auto minimal = LedgerEnvelope::decode(R"({"format":"orlenenv1"})");
    EXPECT_EQ(minimal, LedgerEnvelope::Decoded(LedgerEnvelope(std::nullopt, std::nullopt)));
    // Null members read as absent and the unknown key is ignored, which makes this equal to the
    // minimal envelope.
    EXPECT_EQ(LedgerEnvelope::decode(R"({"format":"orlenenv1","signins":null,"ledger":null,"other":1})"), minimal);

    // Ops stay in the document's own order inside the envelope.
    LedgerOp late = test::op("b", 1, 9, LedgerOpKind::seen, {.show = 1, .url = "https://x/a"});
    LedgerOp early = test::follow("a", 1, 1, 1);
    LedgerEnvelope env("c2lnbg/+==", LedgerDocument({late, early}, {{"a", 1}, {"b", 1}}, {}));
    const std::string blob = env.encode();
    EXPECT_TRUE(blob.starts_with(R"({"format":"orlenenv1","ledger":{"clock":{"a":1,"b":1},)")) << blob;
    EXPECT_NE(blob.find(R"("url":"https:\/\/x\/a")"), std::string::npos);
    EXPECT_TRUE(blob.ends_with(R"(,"signins":"c2lnbg\/+=="})")) << blob;
    EXPECT_LT(blob.find("\"b-1\""), blob.find("\"a-1\""));
    EXPECT_EQ(LedgerEnvelope::decode(blob), LedgerEnvelope::Decoded(env));
}

}  // namespace
}  // namespace orlen
