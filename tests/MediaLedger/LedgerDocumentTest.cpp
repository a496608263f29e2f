/*
 * Builds ledger documents in code or from JSON text and checks how they are validated, written and
 * read back. Rule violations are run through ledgerRefusal, whose result is compared with the
 * exact message, an empty string meaning that nothing was refused. The decoding tests keep two
 * failures apart: JsonDecodingError for text that cannot be read as a document, and a ledger
 * refusal for one that reads but breaks a rule. Each test makes its own documents and ledgers, so
 * the tests can run in any order.
 */
#include <limits>

#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerDocument.hpp"

namespace orlen {
namespace {

using test::ledgerRefusal;

// Several cases break two rules at once, and the expected message pins which one is reported. In
// the pair f(1), bad(1) the second op is both a repeat of m-1 and malformed, and the malformed
// message wins. For ids that are equal only after normalization, the message quotes the later op's
// spelling.
TEST(LedgerDocument, ValidationRulesInOrder) {
    // f(1) is a valid follow with id "m-1", so calling it twice with one number makes a duplicate.
    auto f = [](std::int64_t n) { return test::follow("m", n, 1, 5); };
    auto bad = [](std::int64_t n) { return test::op("m", n, 1, LedgerOpKind::follow); };  // no show
    struct Case {
        const char* name;
        LedgerDocument doc;
        std::string want;
    };
    LedgerDocument otherFormat({f(1)}, {}, {});
    // The constructor fills in the accepted format, as the empty case shows by passing, so the
    // wrong one has to be set afterwards.
    otherFormat.format = "ledger1";
    // The mark cases sit on the edges of the rule: with a clock of 3, a mark of 3 passes and 4 is
    // refused, and even a mark of 0 needs a clock entry.
    const std::vector<Case> cases = {
        {"empty", LedgerDocument({}, {}, {}), ""},
        {"format", otherFormat, "unknown ledger format \"ledger1\" (expected \"orlenledger2\")"},
        {"duplicate", LedgerDocument({f(1), f(2), f(1)}, {}, {}), "duplicate op id \"m-1\" in one document"},
        {"malformed second of a pair first", LedgerDocument({f(1), bad(1)}, {}, {}), "malformed op \"m-1\": follow needs show"},
        {"malformed before a pair", LedgerDocument({bad(3), f(1), f(1)}, {}, {}), "malformed op \"m-3\": follow needs show"},
        {"equivalent ids are one id",
         LedgerDocument({test::follow("caf\xc3\xa9", 1, 1, 5), test::follow("cafe\xcc\x81", 1, 1, 5)}, {}, {}),
         "duplicate op id \"cafe\xcc\x81-1\" in one document"},
        // The Kelvin sign's NFC form is the ASCII letter K.
        {"an id equivalent to an earlier ASCII one",
         LedgerDocument({test::follow("K", 1, 1, 5), test::follow("\xe2\x84\xaa", 1, 1, 5)}, {}, {}),
         "duplicate op id \"\xe2\x84\xaa-1\" in one document"},
        {"an ASCII id equivalent to an earlier one",
         LedgerDocument({test::follow("\xe2\x84\xaa", 1, 1, 5), test::follow("K", 1, 1, 5)}, {}, {}),
         "duplicate op id \"K-1\" in one document"},
        {"negative clock", LedgerDocument({}, {{"m", -1}}, {}), "corrupt blob: clock for m is negative"},
        {"mark negative", LedgerDocument({}, {{"m", 3}}, {{"m", -1}}), "corrupt blob: compactedThrough for m is negative"},
        {"mark without clock", LedgerDocument({}, {}, {{"m", 0}}), "corrupt blob: compactedThrough names m, which has no clock"},
        {"mark above clock", LedgerDocument({}, {{"m", 3}}, {{"m", 4}}),
         "corrupt blob: compactedThrough for m (4) exceeds its clock (3)"},
        {"mark at clock", LedgerDocument({}, {{"m", 3}}, {{"m", 3}}), ""},
        {"device without clock entry", LedgerDocument({f(1)}, {}, {}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ledgerRefusal([&] { c.doc.validate(); }), c.want) << c.name;
}

// Ids are hashed a few ops ahead of their check: a repeat is caught wherever
// it falls, however far from the first copy, among ASCII and non-ASCII ids,
// by the document check and by a merge alike.
TEST(LedgerDocument, RepeatedIdsFarApart) {
    struct Case {
        const char* name;
        std::string first, second;  // devices of the two copies of counter 1
        // A gap of 40 puts the first copy at index 0 and the repeat at index 41.
        std::size_t gap;             // ops between them
        std::string want;
    };
    const std::vector<Case> cases = {
        {"ASCII", "m", "m", 40, "duplicate op id \"m-1\" in one document"},
        {"equivalent forms", "caf\xc3\xa9", "cafe\xcc\x81", 40, "duplicate op id \"cafe\xcc\x81-1\" in one document"},
        {"ASCII after its equivalent", "\xe2\x84\xaa", "K", 17, "duplicate op id \"K-1\" in one document"},
        {"equivalent after ASCII", "K", "\xe2\x84\xaa", 33, "duplicate op id \"\xe2\x84\xaa-1\" in one document"},
        {"no repeat", "caf\xc3\xa9", "K", 40, ""},
    };
    for (const auto& c : cases) {
        std::vector<LedgerOp> ops = {test::follow(c.first, 1, 1, 5)};
        // Fillers mix non-ASCII ids in, which are hashed apart from the ring.
        for (std::size_t i = 0; i < c.gap; ++i)
            ops.push_back(test::follow(i % 3 ? "f" : "f\xc3\xa9", static_cast<std::int64_t>(i + 2), 1, 5));
        // The fillers use counters from 2 up and other device names, so this op is the only one
        // that can repeat the first.
        ops.push_back(test::follow(c.second, 1, 1, 5));
        // Twenty valid ops after the repeat keep it away from the end of the list, where there
        // would be nothing left to hash ahead.
        for (std::int64_t i = 0; i < 20; ++i) ops.push_back(test::follow("t", i + 1, 1, 5));
        const LedgerDocument doc(ops, {}, {});
        EXPECT_EQ(ledgerRefusal([&] { doc.validate(); }), c.want) << c.name;
        // A new ledger for each case holds no ops yet, so a refusal can only come from the
        // document itself.
        Ledger ledger("x");
        EXPECT_EQ(ledgerRefusal([&] { ledger.merge(doc); }), c.want) << c.name;
        // A refused merge must leave nothing behind, not even the valid ops before the repeat. The
        // case without a repeat keeps all 1 + 40 + 1 + 20 = 62.
        EXPECT_EQ(ledger.opCount(), c.want.empty() ? ops.size() : 0u) << c.name;
    }
}

TEST(LedgerDocument, CanonicalBytes) {
    EXPECT_EQ(LedgerDocument({}, {}, {}).canonicalJSON(),
              R"({"clock":{},"compactedThrough":{},"format":"orlenledger2","ops":[]})");
    LedgerOp late = test::follow("b", 1, 9, 1);
    LedgerOp early = test::op("a", 2, 3, LedgerOpKind::seen, {.show = 1, .url = "a/b/c"});
    // Ops and clock entries are given in the reverse of their written order, so the expected bytes
    // below hold only if both are sorted.
    LedgerDocument doc({late, early}, {{"b", 1}, {"a", 2}}, {{"a", 1}});
    const std::string bytes = doc.canonicalJSON();
    // Fields without a value are left out rather than written as null, and the slashes in the url
    // stay unescaped.
    EXPECT_EQ(bytes,
              R"({"clock":{"a":2,"b":1},"compactedThrough":{"a":1},"format":"orlenledger2","ops":[)"
              R"({"at":3,"dev":"a","id":"a-2","op":"seen","show":1,"url":"a/b/c"},)"
              R"({"at":9,"dev":"b","id":"b-1","op":"follow","show":1}]})");
    EXPECT_EQ(doc.ops.front(), late) << "the document's own list is not reordered";
    EXPECT_EQ(doc.canonicalJSON(), bytes);
    EXPECT_EQ(doc.encode(), bytes);
    // Escapes: quote, backslash, control characters; non-ASCII raw.
    LedgerDocument text({test::op("m", 1, 1, LedgerOpKind::seen, {.show = 1, .url = "q\"b\\\n\x01\x7f\xc3\xa9"})}, {}, {});
    EXPECT_NE(text.canonicalJSON().find(R"("url":"q\"b\\\n\u0001)" "\x7f\xc3\xa9\""), std::string::npos);
    // Text that is not UTF-8 cannot be written.
    LedgerDocument broken({test::op("m", 1, 1, LedgerOpKind::seen, {.show = 1, .url = "\xff"})}, {}, {});
    // Building the document succeeds; the bad byte is noticed only when it is written.
    EXPECT_THROW(broken.canonicalJSON(), JsonEncodingError);
    // JSON has no spelling for infinity, so the writer has to refuse it.
    LedgerDocument infinite({test::pref("m", 1, 1, "k", JSONValue::number(std::numeric_limits<double>::infinity()))}, {}, {});
    EXPECT_THROW(infinite.canonicalJSON(), JsonEncodingError);
}

TEST(LedgerDocument, DecodeReadsCanonicalBytesBack) {
    // The ops are listed in the order the canonical bytes hold them, so the decoded document can
    // be compared as a whole.
    LedgerDocument doc({test::watch("m", 2, 5, "tv2", "the bridge", "2024-01-05", 90),
                        test::op("m", 3, 6, LedgerOpKind::reorder, {.order = std::vector<std::string>{"a", "b"}})},
                       {{"m", 3}}, {{"m", 1}});
    EXPECT_EQ(LedgerDocument::decode(doc.canonicalJSON()), doc);
    // Extra keys and white space are fine.
    auto spaced = LedgerDocument::decode(" {\n\"x\": [1, {\"y\": null}], \"format\":\"orlenledger2\", \"ops\" : [],"
                                         "\"clock\":{}, \"compactedThrough\":{} } ");
    EXPECT_TRUE(spaced.ops.empty());
}

TEST(LedgerDocument, DecodeRefusals) {
    // Closes a document with valid empty maps, so the cases that use it differ only in the format
    // and ops before it.
    const std::string tail = R"(,"clock":{},"compactedThrough":{}})";
    // JSON that is not a document: the decoder's error.
    const std::vector<std::string> unreadable = {
        "",
        "[]",
        R"({"format":"orlenledger2","ops":[],"clock":{}})",
        R"({"format":"orlenledger2","ops":[],"clock":{"m":1.5},"compactedThrough":{}})",
        R"({"format":"orlenledger2","ops":[],"clock":{"m":"1"},"compactedThrough":{}})",
        R"({"format":"orlenledger2","ops":[],"clock":{"m":1e20},"compactedThrough":{}})",
        R"({"format":"orlenledger2","ops":{})" + tail,
        R"({"format":"orlenledger2","ops":[])" + tail + "x",
        R"({"format":"orlenledger2","ops":[],})" + tail,
        R"({"format":"orlenledger2","ops":[1,])" + tail,
        "{\"format\":\"orlenledger2\xff\",\"ops\":[]" + tail,
        R"({"format":"orlen\ud800ledger2","ops":[])" + tail,
        R"({"format":"orlenledger2","ops":[01])" + tail,
        std::string(2000, '['),
    };
    for (const auto& json : unreadable) EXPECT_THROW(LedgerDocument::decode(json), JsonDecodingError) << json;
    // Readable but refused: a LedgerError.
    EXPECT_EQ(ledgerRefusal([&] { LedgerDocument::decode(R"({"format":"ledger1","ops":[])" + tail); }),
              "unknown ledger format \"ledger1\" (expected \"orlenledger2\")");
    // Escaped text reads as the same text.
    auto doc = LedgerDocument::decode(R"({"format":"orlen\u006cedger2","ops":[{"id":"m-1","dev":"m","at":1,"op":"seen","show":1,"url":"a\/b \ud83d\ude00"}])" + tail);
    EXPECT_EQ(*doc.ops[0].url, "a/b \xf0\x9f\x98\x80");
}

TEST(LedgerDocument, DecodeErrorsNameThePath) {
    try {
        // The second op has a fractional at and also lacks its show. The error must be about at,
        // because reading the field fails before the op's own rules are applied. Indexes in the
        // path count from zero, hence ops[1].
        LedgerDocument::decode(R"({"format":"orlenledger2","ops":[{"id":"m-1","dev":"m","at":1,"op":"follow","show":1},)"
                               R"({"id":"m-2","dev":"m","at":1.5,"op":"follow"}],"clock":{},"compactedThrough":{}})");
        // Reached only if decode accepts the text; without it the test would pass with nothing
        // checked.
        FAIL() << "decoded";
    } catch (const JsonDecodingError& e) {
        EXPECT_NE(std::string(e.what()).find("ops[1].at: expected an integer"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace orlen
