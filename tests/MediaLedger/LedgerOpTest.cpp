/*
 * Pins the rules for a single ledger operation: what each kind needs, how its id yields a counter,
 * how two operations are ordered, and how one is read from and written to JSON. The fixture
 * builders make operations without judging them, so a test can build a broken one and ask
 * validate() for the reason. Reading JSON is a separate step with its own errors, and it accepts
 * operations that validate() would refuse. The number tests at the end fix the text that the JSON
 * writer gives for doubles.
 */
#include <limits>

#include <gtest/gtest.h>

#include "LedgerFixtures.hpp"
#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/LedgerDocument.hpp"

namespace orlen {
namespace {

using test::ledgerRefusal;

// Gives the id m-1, the device m and the time 10, so that a case varies only the part under test.
// A kind without its needed fields can still be built this way, because the rules are applied in
// validate().
LedgerOp base(LedgerOpKind kind, LedgerOpFields f = {}) { return test::op("m", 1, 10, kind, std::move(f)); }

// Where an operation breaks several rules, the case shows which one is reported. An empty id with
// an empty device gives "empty id", and season -1 with episode -1 gives the season's reason.
TEST(LedgerOp, ValidateGivesTheFirstReasonInRuleOrder) {
    struct Case {
        const char* name;
        LedgerOp op;
        std::string reason;  // "" passes
    };
    // The builder derives the id from the device and counter, so a mismatched pair can only be
    // made by replacing both afterwards.
    auto withID = [](LedgerOp o, std::string id, std::string dev) {
        o.id = std::move(id);
        o.dev = std::move(dev);
        return o;
    };
    auto at = [](LedgerOp o, std::int64_t t) {
        o.at = t;
        return o;
    };
    // Absent and empty are judged differently by field: seen accepts an empty url and reorder an
    // empty order, while watch refuses an empty channel and pref an empty key. A field the kind
    // does not need, such as seconds on a follow, is no reason to refuse. The id migrate-1399
    // passes under the device mac although it does not start with that device, and a decomposed
    // device matches an id that spells it precomposed.
    const std::vector<Case> cases = {
        {"empty id beats everything", withID(base(LedgerOpKind::seen), "", ""), "empty id"},
        {"empty dev", withID(base(LedgerOpKind::follow, {.show = 1}), "m-1", ""), "empty dev"},
        {"negative at", at(base(LedgerOpKind::follow, {.show = 1}), -1),
         "at must be a non-negative unix timestamp, got -1"},
        {"at 0 passes", at(base(LedgerOpKind::follow, {.show = 1}), 0), ""},
        {"follow needs show", base(LedgerOpKind::follow), "follow needs show"},
        {"unfollow needs show", base(LedgerOpKind::unfollow), "unfollow needs show"},
        {"seen needs show", base(LedgerOpKind::seen, {.s = 1}), "seen needs show"},
        {"seen with s 0", base(LedgerOpKind::seen, {.show = 1, .s = 0}), ""},
        {"seen with e only", base(LedgerOpKind::seen, {.show = 1, .e = 4}), ""},
        {"seen with empty url", base(LedgerOpKind::seen, {.show = 1, .url = ""}), ""},
        {"seen with nothing", base(LedgerOpKind::seen, {.show = 1}), "seen needs at least one of s, e, url"},
        {"season before episode", base(LedgerOpKind::seen, {.show = 1, .s = -1, .e = -1}), "season must be >= 0"},
        {"negative episode", base(LedgerOpKind::seen, {.show = 1, .e = -1}), "episode must be >= 0"},
        {"watch empty channel", base(LedgerOpKind::watch, {.channel = "", .seconds = 1, .day = "2024-01-05", .key = "k"}),
         "watch needs channel"},
        {"watch no key", base(LedgerOpKind::watch, {.channel = "c", .seconds = 1, .day = "2024-01-05"}),
         "watch needs key (the normalized title)"},
        {"watch no day", base(LedgerOpKind::watch, {.channel = "c", .seconds = 1, .key = "k"}), "watch needs day"},
        {"watch bad day", base(LedgerOpKind::watch, {.channel = "c", .seconds = 1, .day = "2024-1-05", .key = "k"}),
         "day must be yyyy-MM-dd, got \"2024-1-05\""},
        {"watch no seconds", base(LedgerOpKind::watch, {.channel = "c", .day = "2024-01-05", .key = "k"}),
         "watch needs seconds"},
        {"watch negative seconds", base(LedgerOpKind::watch, {.channel = "c", .seconds = -1, .day = "2024-01-05", .key = "k"}),
         "seconds must be >= 0"},
        {"watch zero seconds", base(LedgerOpKind::watch, {.channel = "c", .seconds = 0, .day = "2024-01-05", .key = "k"}), ""},
        {"reorder empty order", base(LedgerOpKind::reorder, {.order = std::vector<std::string>{}}), ""},
        {"reorder hidden only", base(LedgerOpKind::reorder, {.hidden = std::vector<std::string>{"a"}}), "reorder needs order"},
        {"pref empty key", base(LedgerOpKind::pref, {.key = "", .value = JSONValue::boolean(true)}), "pref needs key"},
        {"pref no value", base(LedgerOpKind::pref, {.key = "k"}), "pref needs value"},
        {"follow with seconds travels", base(LedgerOpKind::follow, {.show = 1, .seconds = 5}), ""},
        // An id must carry its own device's counter, so no op can occupy the id
        // another device mints next.
        {"id of another device", withID(base(LedgerOpKind::follow, {.show = 1}), "den-mac-2", "other"),
         "id must be its dev, \"-\" and a counter of at least 1"},
        {"id without counter", withID(base(LedgerOpKind::follow, {.show = 1}), "m-x", "m"),
         "id must be its dev, \"-\" and a counter of at least 1"},
        {"counter 0", withID(base(LedgerOpKind::follow, {.show = 1}), "m-0", "m"),
         "id must be its dev, \"-\" and a counter of at least 1"},
        {"device id with dashes", withID(base(LedgerOpKind::follow, {.show = 1}), "base-local-12", "base-local"), ""},
        {"legacy import id", withID(base(LedgerOpKind::follow, {.show = 1}), "migrate-1399", "mac"), ""},
        {"largest counter leaves no next", withID(base(LedgerOpKind::follow, {.show = 1}), "m-9223372036854775807", "m"),
         "counter must be below 9223372036854775807"},
        {"canonically equivalent dev", withID(base(LedgerOpKind::follow, {.show = 1}), "caf\xc3\xa9-3", "cafe\xcc\x81"), ""},
    };
    for (const auto& c : cases) {
        std::string got = ledgerRefusal([&] { c.op.validate(); });
        // A passing case expects no text at all, so the sentence around the reason is added only
        // when there is a reason.
        std::string want = c.reason.empty() ? "" : "malformed op \"" + c.op.id + "\": " + c.reason;
        EXPECT_EQ(got, want) << c.name;
    }
}

// Zero stands for "no counter", which is why validate() can ask for at least 1. The whole text
// after the last dash must be a number: a leading plus or zero is accepted, but a space on either
// side gives 0. A value past the 64-bit limit also gives 0, so 9223372036854775808 reads as 0
// while 9223372036854775807, one less, is read in full.
TEST(LedgerOp, CounterReadsTheTextAfterTheLastDash) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"x-07", 7}, {"x-", 0}, {"x", 0}, {"x-+5", 5}, {"x-+", 0}, {"a-b-12", 12}, {"base-local-12", 12},
        {"mac-x1", 0}, {"x-" + std::string(20, '9'), 0}, {"x-9223372036854775808", 0},
        {"x-9223372036854775807", 9223372036854775807}, {"x- 5", 0}, {"x-5 ", 0},
    };
    for (const auto& [id, want] : cases) EXPECT_EQ(LedgerOp::counterOf(id), want) << id;
}

// The order must come out the same on every device, so each tie is broken by a further key until
// only the same id is left undecided.
TEST(LedgerOp, LedgerOrder) {
    auto mk = [](std::string id, std::string dev, std::int64_t at) {
        return LedgerOp::make(std::move(id), std::move(dev), at, LedgerOpKind::follow, {.show = 1});
    };
    struct Case {
        LedgerOp a, b;
        bool aFirst, bFirst;
    };
    // Counters compare as numbers: d-2 comes before d-10 because 2 < 10, where text order would
    // reverse them. d-01 and d-1 both count as 1, so the id text decides and "0" sorts before "1".
    // In the last pair the devices are equal once normalised, so 2 < 10 decides; comparing raw
    // bytes would put the decomposed spelling first, as its plain e (0x65) is below 0xC3.
    const std::vector<Case> cases = {
        {mk("z-9", "z", 5), mk("a-1", "a", 6), true, false},    // time first, whatever the device
        {mk("a-9", "a", 5), mk("b-1", "b", 5), true, false},    // then device
        {mk("b-99", "b", 5), mk("c-1", "c", 5), true, false},
        {mk("d-2", "d", 5), mk("d-10", "d", 5), true, false},   // then counter as a number
        {mk("d-9", "d", 5), mk("d-10", "d", 5), true, false},
        {mk("d-01", "d", 5), mk("d-1", "d", 5), true, false},   // then id text
        {mk("d-1", "d", 5), mk("d-1", "d", 5), false, false},   // an id is not before itself
        // Device ids compare by their NFC forms: precomposed and decomposed e-acute are one device.
        {mk("caf\xc3\xa9-2", "caf\xc3\xa9", 5), mk("cafe\xcc\x81-10", "cafe\xcc\x81", 5), true, false},
    };
    // Asking each pair both ways shows that the order is strict. The two answers are both false
    // only for the pair with the same id, and sorting relies on an item never being before itself.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(LedgerOp::ordered(cases[i].a, cases[i].b), cases[i].aFirst) << i;
        EXPECT_EQ(LedgerOp::ordered(cases[i].b, cases[i].a), cases[i].bFirst) << i;
        // A stamp, which the queue keeps instead of the op, orders as its op
        // does against a stamp or an op.
        const LedgerStamp a(cases[i].a), b(cases[i].b);
        EXPECT_EQ(LedgerStamp::before(a, b), cases[i].aFirst) << i;
        EXPECT_EQ(LedgerStamp::before(b, a), cases[i].bFirst) << i;
        EXPECT_EQ(LedgerStamp::before(a, cases[i].b), cases[i].aFirst) << i;
        EXPECT_EQ(LedgerStamp::before(cases[i].a, b), cases[i].aFirst) << i;
    }
}

// The length of the month is not checked: 2024-02-31 passes while 2024-01-32 does not. Years start
// at 1970. The entries "2024-+1-05" and "+024-01-05" have the right length and dashes, so they
// show that every other position must be a digit and not merely part of something a number parser
// accepts.
TEST(LedgerOp, DayStrings) {
    for (const char* good : {"1970-01-01", "2024-02-31", "2024-12-31"}) EXPECT_TRUE(LedgerOp::isDayString(good)) << good;
    for (const char* bad : {"1969-12-31", "2024-13-01", "2024-00-10", "2024-01-32", "2024-01-05-", "2024-+1-05",
                            "24-01-05", "2024-01-00", "+024-01-05", "2024/01/05", ""})
        EXPECT_FALSE(LedgerOp::isDayString(bad)) << bad;
}

// The names are collected in the order of kAllLedgerOpKinds, so adding, removing or moving a kind
// there fails this test. Reading a name back is case-sensitive and gives no value for an unknown
// one.
TEST(LedgerOp, KindsAreWrittenAsTheirNames) {
    std::vector<std::string> names;
    for (auto kind : kAllLedgerOpKinds) {
        names.emplace_back(toString(kind));
        EXPECT_EQ(ledgerOpKindFrom(names.back()), kind);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"follow", "unfollow", "seen", "watch", "reorder", "pref"}));
    EXPECT_EQ(ledgerOpKindFrom("like"), std::nullopt);
    EXPECT_EQ(ledgerOpKindFrom("Follow"), std::nullopt);
}

TEST(LedgerOp, ErrorSentences) {
    EXPECT_EQ(LedgerError::unknownFormat("ledger1").description(),
              "unknown ledger format \"ledger1\" (expected \"orlenledger2\")");
    EXPECT_EQ(LedgerError::malformedOp("", "empty id").description(), "malformed op \"\": empty id");
    EXPECT_EQ(LedgerError::duplicateOpID("m-1").description(), "duplicate op id \"m-1\" in one document");
    EXPECT_EQ(LedgerError::corrupt("clock for m is negative").description(), "corrupt blob: clock for m is negative");
    // Equality takes in the message and not only the sort of error.
    EXPECT_EQ(LedgerError::corrupt("x"), LedgerError::corrupt("x"));
    EXPECT_FALSE(LedgerError::corrupt("x") == LedgerError::corrupt("y"));
}

LedgerOp readOp(const std::string& json) {
    JsonCursor c(json);
    LedgerOp o = LedgerOp::read(c);
    c.finish();
    return o;
}

TEST(LedgerOp, JsonReadsAndWritesEveryField) {
    // A follow has no use for many of these fields, but they are all filled in to show that
    // reading and writing keep them whatever the kind.
    LedgerOp full = LedgerOp::make("m-3", "m", 7, LedgerOpKind::follow,
                                   {.show = 1, .channel = "c", .s = 2, .e = 3, .url = "a/b", .seconds = 4,
                                    .day = "2024-01-05", .order = std::vector<std::string>{"x", "y"},
                                    .hidden = std::vector<std::string>{}, .key = "k", .value = JSONValue::number(1.5),
                                    .seed = FollowedShowSeed{"N", "ch", std::nullopt, "search"}});
    // Keys are written in alphabetical order, inside the seed as well, which gives equal
    // operations equal text. The empty hidden list is written as [] while the unset member of the
    // seed is left out, so empty and absent stay distinct after reading. Slashes stay bare here,
    // unlike in the envelope's encoding.
    const std::string json = full.json();
    EXPECT_EQ(json,
              "{\"at\":7,\"channel\":\"c\",\"day\":\"2024-01-05\",\"dev\":\"m\",\"e\":3,\"hidden\":[],\"id\":\"m-3\","
              "\"key\":\"k\",\"op\":\"follow\",\"order\":[\"x\",\"y\"],\"s\":2,\"seconds\":4,\"seed\":{\"addedHow\":"
              "\"search\",\"channelID\":\"ch\",\"name\":\"N\"},\"show\":1,\"url\":\"a/b\",\"value\":1.5}");
    EXPECT_EQ(readOp(json), full);
    // Null optionals read as absent, unknown keys are ignored.
    LedgerOp sparse = readOp(R"({"id":"m-1","dev":"m","at":1,"op":"seen","show":null,"url":null,"extra":[1,{}]})");
    EXPECT_FALSE(sparse.show);
    EXPECT_FALSE(sparse.url);
}

// These fail on form or type, not on the rules of validate(): the sparse seen above is read
// although it lacks a show.
TEST(LedgerOp, JsonRefusesWhatIsNoOperation) {
    // The time must be written as an integer that fits 64 bits, so 1.0 is refused just like 1.5,
    // and 9223372036854775808 is one too large. A null is accepted for optional members only, so a
    // null id is refused, and a seed without addedHow is incomplete.
    const std::vector<std::string> bad = {
        R"({"id":"m-1","dev":"m","at":1,"op":"like"})",
        R"({"id":"m-1","dev":"m","op":"follow"})",
        R"({"id":"m-1","dev":"m","at":1.5,"op":"follow"})",
        R"({"id":"m-1","dev":"m","at":"1","op":"follow"})",
        R"({"id":"m-1","dev":"m","at":1e20,"op":"follow"})",
        R"({"id":"m-1","dev":"m","at":1.0,"op":"follow"})",
        R"({"id":"m-1","dev":"m","at":9223372036854775808,"op":"follow"})",
        R"({"id":"m-1","dev":"m","at":1,"op":"pref","key":"k","value":[1]})",
        R"({"id":"m-1","dev":"m","at":1,"op":"pref","key":"k","value":{}})",
        R"({"id":"m-1","dev":"m","at":1,"op":"follow","seed":{"name":"n","channelID":"c"}})",
        R"({"id":null,"dev":"m","at":1,"op":"follow"})",
    };
    for (const auto& json : bad) EXPECT_THROW(readOp(json), JsonDecodingError) << json;
    // The loop above already fails if this text is accepted, so only the message is checked here.
    // It has to name the member at fault.
    try {
        readOp(R"({"id":"m-1","dev":"m","at":1,"op":"pref","key":"k","value":[1]})");
    } catch (const JsonDecodingError& e) {
        EXPECT_NE(std::string(e.what()).find("value: pref value must be a string, a number or a bool"), std::string::npos)
            << e.what();
    }
}

TEST(LedgerOp, PrefValuesReadBoolThenNumberThenText) {
    // The result is dereferenced, so this helper suits only input that leaves a value. The null
    // case is read separately below because it leaves none.
    auto value = [](const std::string& v) {
        return *readOp(R"({"id":"m-1","dev":"m","at":1,"op":"pref","key":"k","value":)" + v + "}").value;
    };
    // The type follows the JSON token: true stays a boolean and does not become 1, an integer
    // becomes a double, and a quoted 3 stays text.
    EXPECT_EQ(value("true"), JSONValue::boolean(true));
    EXPECT_EQ(value("3"), JSONValue::number(3.0));
    EXPECT_EQ(value("\"3\""), JSONValue::string("3"));
    EXPECT_FALSE(readOp(R"({"id":"m-1","dev":"m","at":1,"op":"pref","key":"k","value":null})").value);
}

// Each text is the shortest that reads back as the same double. Whole numbers keep ".0", and
// negative zero keeps its sign. The exponent form starts at 1e16, as 1e15 is still written out,
// and below 0.0001, so 0.00001 becomes 1e-05 with a two-digit exponent.
TEST(LedgerOp, NumbersAreWrittenInTheShortestForm) {
    const std::vector<std::pair<double, std::string>> cases = {
        {3.0, "3.0"}, {-0.0, "-0.0"}, {0.1, "0.1"}, {1.5, "1.5"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {123456789.125, "123456789.125"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"}, {-2.5e-7, "-2.5e-07"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(JsonTextWriter::formatDouble(value), text);
    // JSON has no spelling for infinity or NaN, so writing them has to fail instead of producing
    // text that no reader accepts.
    EXPECT_THROW(JsonTextWriter::formatDouble(std::numeric_limits<double>::infinity()), JsonEncodingError);
    EXPECT_THROW(JsonTextWriter::formatDouble(std::numeric_limits<double>::quiet_NaN()), JsonEncodingError);
}

}  // namespace
}  // namespace orlen
