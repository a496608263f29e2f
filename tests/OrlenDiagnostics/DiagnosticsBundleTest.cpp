// The report's one JSON form, its validation and its strict reading.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DiagExamples.hpp"
#include "OrlenDiagnostics/DiagnosticsBundle.hpp"

namespace orlen {
namespace {

using test::exampleBundle;
using test::exampleBytes;
using test::exampleIdentity;
using test::exampleUsage;

// Builds diagnostics bundles, encodes them and decodes bytes back, checking that make, encoded and
// decode hold to the same rules and refuse with fixed wording. Most expectations rest on one
// example bundle and its golden bytes, and exampleWith derives broken documents by swapping a
// single piece of those bytes. allOff is passed wherever the normal rules apply; a DiagSabotage
// with validation off lets a broken bundle through make so that the later stages can be tested on
// it. The last tests cover the time buckets, the wire-name tables and the folding of kernel and
// model names into the form the identity accepts.
const DiagSabotage allOff{};

// Gives "(read)" when the document is accepted, so a test can compare or search the result as
// plain text without first asking whether there is an error to describe.
std::string errorOf(std::string_view bytes) {
    auto read = DiagnosticsBundle::decode(bytes, allOff);
    return read ? std::string("(read)") : describe(read.error());
}

// The example with one member's text replaced.
std::string exampleWith(const std::string& from, const std::string& to) {
    // Works on a copy, so the golden bytes stay intact for the other tests. Only the first match
    // is replaced.
    std::string bytes = exampleBytes;
    auto at = bytes.find(from);
    // Records the missing text before replace is reached, which throws std::out_of_range when
    // given npos. Without this line a typo in a row would surface only as that exception.
    EXPECT_NE(at, std::string::npos) << from;
    return bytes.replace(at, from.size(), to);
}

TEST(DiagnosticsBundle, ExampleEncodesToTheGoldenBytesAndReadsBack) {
    const DiagnosticsBundle bundle = exampleBundle();
    EXPECT_EQ(bundle.sessionLength(), SessionLength::under1Hour);
    EXPECT_EQ(bundle.encoded(allOff).value(), exampleBytes);
    auto read = DiagnosticsBundle::decode(exampleBytes, allOff);
    ASSERT_TRUE(read) << describe(read.error());
    EXPECT_EQ(*read, bundle);

    // The same counts filled in the opposite order give the same bytes.
    DiagnosticsBundle::Usage usage;
    // The four openings are spread over the five duration buckets, 1 + 2 + 1 + 0 + 0.
    usage.emplace(UsageEvent::channelOpen, CounterSnapshot{4, std::vector<std::int64_t>{1, 2, 1, 0, 0}});
    usage.emplace(UsageEvent::appLaunch, CounterSnapshot{1, std::nullopt});
    DiagnosticsBundle::Failures failures;
    failures.emplace(FailureName::diagnosticsDropped, 0);
    failures.emplace(FailureName::playbackError, 2);
    DiagnosticsBundle::Failures reversed;
    reversed.emplace(FailureName::playbackError, 2);
    reversed.emplace(FailureName::diagnosticsDropped, 0);
    auto a = DiagnosticsBundle::make(exampleIdentity(), DiagReason::userRequest, SessionLength::under1Hour, failures,
                                     usage, allOff);
    auto b = DiagnosticsBundle::make(exampleIdentity(), DiagReason::userRequest, SessionLength::under1Hour, reversed,
                                     exampleUsage(), allOff);
    ASSERT_TRUE(a && b);
    // The two bundles differ in how both maps were filled: a takes the local usage and the forward
    // failures, b the example's usage and the reversed failures. Equal bytes therefore show that
    // insertion order reaches neither object.
    EXPECT_EQ(a->encoded(allOff).value(), b->encoded(allOff).value());
    // Names are written in alphabetical order, not table order: diagnostics-dropped comes first
    // here although it is the last case of FailureName.
    EXPECT_NE(a->encoded(allOff).value().find(R"("failures":{"diagnostics-dropped":0,"playback-error":2})"),
              std::string::npos)
        << "a zero count is written";

    // Empty maps are valid and written as empty objects.
    auto empty = DiagnosticsBundle::make(exampleIdentity(), DiagReason::uncleanExit, SessionLength::unknown, {}, {}, allOff);
    ASSERT_TRUE(empty);
    // The comma and, in the next check, the closing brace are part of the match: another member
    // follows failures, while usage ends the document.
    EXPECT_NE(empty->encoded(allOff).value().find(R"("failures":{},)"), std::string::npos);
    EXPECT_NE(empty->encoded(allOff).value().find(R"("usage":{}})"), std::string::npos);
}

// Runs each row through make twice, once with the rules on and once with them off. A row that
// breaks a rule is then also tried against encoded and decode, so the three entry points are held
// to the same verdict.
TEST(DiagnosticsBundle, ValidationTable) {
    struct Row {
        const char* what;
        DiagIdentity identity;
        DiagnosticsBundle::Failures failures;
        DiagnosticsBundle::Usage usage;
        std::string error;  // empty: valid
    };
    // This helper and the two after it change one field of a valid identity, so an error in such a
    // row can come only from that field.
    auto withModel = [](std::string model) {
        DiagIdentity id = exampleIdentity();
        id.hardwareModel = std::move(model);
        return id;
    };
    auto withBuild = [](std::string build) {
        DiagIdentity id = exampleIdentity();
        id.appBuild = std::move(build);
        return id;
    };
    auto withVersion = [](std::string version) {
        DiagIdentity id = exampleIdentity();
        id.appVersion = std::move(version);
        return id;
    };
    const auto id = exampleIdentity();
    // The right number of buckets, all in range. Attached to app-launch, it can be refused only
    // because that event takes no durations.
    const std::vector<std::int64_t> five{0, 0, 0, 0, 0};
    // Counts and single buckets share one range, 0 to 9,999,999 inclusive, and the error gives the
    // JSON path of the value that broke it. Limits are tested on both sides where a row pair
    // exists: a build of 16 characters passes and one of 17 does not. A model may hold commas but
    // no spaces or dashes, which is why modelIdentifier folds names to commas.
    const std::vector<Row> rows = {
        {"count 0", id, {{FailureName::playbackError, 0}}, {}, ""},
        {"count 9,999,999", id, {{FailureName::playbackError, 9'999'999}}, {}, ""},
        {"count 10,000,000", id, {{FailureName::playbackError, 10'000'000}}, {},
         "field failures.playback-error: count out of range"},
        {"count -1", id, {{FailureName::playbackError, -1}}, {}, "field failures.playback-error: count out of range"},
        {"usage count over", id, {}, {{UsageEvent::searchUsed, {10'000'000, std::nullopt}}},
         "field usage.search-used.count: count out of range"},
        {"durations on app-launch", id, {}, {{UsageEvent::appLaunch, {1, five}}},
         "field usage.app-launch.durations: durations on an untimed event"},
        {"4 buckets", id, {}, {{UsageEvent::channelOpen, {1, std::vector<std::int64_t>{0, 0, 0, 0}}}},
         "field usage.channel-open.durations: must hold exactly 5 buckets"},
        {"6 buckets", id, {}, {{UsageEvent::libraryPlay, {1, std::vector<std::int64_t>{0, 0, 0, 0, 0, 0}}}},
         "field usage.library-play.durations: must hold exactly 5 buckets"},
        {"bucket over", id, {}, {{UsageEvent::channelOpen, {1, std::vector<std::int64_t>{0, 0, 10'000'000, 0, 0}}}},
         "field usage.channel-open.durations: count out of range"},
        {"bucket negative", id, {}, {{UsageEvent::channelOpen, {1, std::vector<std::int64_t>{0, -1, 0, 0, 0}}}},
         "field usage.channel-open.durations: count out of range"},
        {"timed event without durations", id, {}, {{UsageEvent::channelOpen, {3, std::nullopt}}}, ""},
        {"model with a space", withModel("XPS 13"), {}, {}, "field hardware_model: outside its allowlist"},
        {"model with a dash", withModel("MacBook-Pro"), {}, {}, "field hardware_model: outside its allowlist"},
        {"model of commas", withModel("XPS,13,9310"), {}, {}, ""},
        {"model unknown", withModel("unknown"), {}, {}, ""},
        {"model of 33", withModel(std::string(33, 'M')), {}, {}, "field hardware_model: outside its allowlist"},
        {"build of 16", withBuild(std::string(16, '4')), {}, {}, ""},
        {"build of 17", withBuild(std::string(17, '4')), {}, {}, "field app_build: outside its allowlist"},
        {"empty version", withVersion(""), {}, {}, "field app_version: outside its allowlist"},
        {"version with a quote", withVersion("2.3\""), {}, {}, "field app_version: outside its allowlist"},
        {"version (build) form", withVersion("2.3.1 (beta_2)"), {}, {}, ""},
        {"os with a slash", DiagIdentity{"1", "1", "6/1", "X"}, {}, {}, "field os_version: outside its allowlist"},
    };
    for (const auto& row : rows) {
        auto made = DiagnosticsBundle::make(row.identity, DiagReason::userRequest, SessionLength::longer, row.failures,
                                            row.usage, allOff);
        // An accepted bundle is turned into an empty string, so one comparison serves both kinds
        // of row: a valid row fails if an error appears, and an invalid one fails if the error is
        // absent or worded differently.
        EXPECT_EQ(made ? std::string() : made.error().description(), row.error) << row.what;
        // With validation switched off, every bundle passes.
        DiagSabotage off;
        off.schemaValidationOff = true;
        auto anyway = DiagnosticsBundle::make(row.identity, DiagReason::userRequest, SessionLength::longer,
                                              row.failures, row.usage, off);
        EXPECT_TRUE(anyway) << row.what;
        // Only rows with an expected error go on, because a valid bundle would rightly encode and
        // decode.
        if (anyway && !row.error.empty()) {
            // encoded checks the bundle again by itself and does not rely on make having done so.
            EXPECT_FALSE(anyway->encoded(allOff)) << row.what << ": encoded without validation";
            // Here the bytes are written with validation off and read with it on, so the refusal
            // comes from decode alone.
            EXPECT_FALSE(DiagnosticsBundle::decode(anyway->encoded(off).value(), allOff)) << row.what;
        }
    }
}

// With validation off the writer still never writes bytes that are no JSON.
TEST(DiagnosticsBundle, UnvalidatedTextThatIsNoUtf8IsNotWritten) {
    DiagIdentity identity = exampleIdentity();
    // The byte 0xff never occurs in UTF-8, so no JSON string can carry this model as it stands.
    identity.hardwareModel = "Mac\xff";
    // Selects the switch by its name instead of setting the field, as the validation table does.
    const DiagSabotage off = DiagSabotage::named("schema-off").value();
    auto made = DiagnosticsBundle::make(identity, DiagReason::userRequest, SessionLength::longer, {}, {}, off);
    ASSERT_TRUE(made);
    auto bytes = made->encoded(off);
    ASSERT_FALSE(bytes);
    // The writer reports the text with the same wording as the allowlist check, although that
    // check is switched off here.
    EXPECT_EQ(bytes.error().description(), "field hardware_model: outside its allowlist");
}

TEST(DiagnosticsBundle, ThisMachinesIdentityPasses) {
    // Empty version and build become "0". Left empty, the version would break its allowlist, as
    // the "empty version" row shows, and no report could be made.
    const DiagIdentity identity = DiagIdentity::current("", "");
    EXPECT_EQ(identity.appVersion, "0");
    EXPECT_EQ(identity.appBuild, "0");
    // The values not passed in come from the machine the test runs on, so this checks that a real
    // kernel release and model name, once folded, pass the same rules as the invented ones.
    auto made = DiagnosticsBundle::make(DiagIdentity::current("2.3.1", "412"), DiagReason::uncleanExit,
                                        SessionLength::unknown, {}, {}, allOff);
    ASSERT_TRUE(made) << made.error().description();
    auto back = DiagnosticsBundle::decode(made->encoded(allOff).value(), allOff);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *made);
}

TEST(DiagnosticsBundle, HostileDocumentsAreRefused) {
    // 10 << 20 is 10,485,760 opening brackets with none closed. A reader that recursed once per
    // bracket without a depth limit would run out of stack here.
    std::string deep(10u << 20, '[');
    const std::string deepDocument = R"({"app":)" + deep;
    struct Row {
        const char* what;
        std::string bytes;
        std::string error;  // "(reader)": refused by the JSON reader itself
    };
    // An unknown key is reported by its place and length, never by its text: "extra" becomes <5
    // chars>. The length counts characters, not bytes, so "é✓" gives 2 although it takes five
    // bytes in UTF-8. The first row also breaks the schema number and shows that the unknown key
    // is reported ahead of it. The count 18446744073709551616 is 2 to the power 64, one more than
    // an unsigned 64-bit integer can hold.
    const std::vector<Row> rows = {
        {"an extra key ahead of a wrong schema", exampleWith(R"("schema":1)", R"("schema":2,"extra":true)"),
         "unknown key at .<5 chars>"},
        {"unknown key inside a counter", exampleWith(R"({"count":1})", R"({"count":1,"note":0})"),
         "unknown key at usage.app-launch.<4 chars>"},
        {"an unknown key counts characters", exampleWith(R"("schema":1)", R"("schema":1,"é✓":0)"),
         "unknown key at .<2 chars>"},
        {"schema 2", exampleWith(R"("schema":1)", R"("schema":2)"), "field schema: unknown version"},
        {"schema 1.0", exampleWith(R"("schema":1)", R"("schema":1.0)"), "(reader)"},
        {"schema as text", exampleWith(R"("schema":1)", R"("schema":"1")"), "(reader)"},
        {"app in capitals", exampleWith(R"("orlen-player")", R"("Orlen-Player")"), "field app: unknown app"},
        {"app missing", exampleWith(R"("app":"orlen-player",)", ""), "(reader)"},
        {"reason unknown", exampleWith(R"("user-request")", R"("crash")"), "unknown reason in reason"},
        {"session bucket unknown", exampleWith(R"("under-1h")", R"("under-2h")"), "unknown bucket in session_length"},
        {"event with an underscore", exampleWith(R"("channel-open")", R"("channel_open")"),
         "unknown event name in usage"},
        {"failure with a letter more", exampleWith(R"("playback-error")", R"("playback-errors")"),
         "unknown failure name in failures"},
        {"a count as text", exampleWith(R"("playback-error":2)", R"("playback-error":"2")"), "(reader)"},
        {"a duplicated reason", exampleWith(R"("reason":"user-request")", R"("reason":"user-request","reason":"unclean-exit")"),
         "(reader)"},
        {"a count beyond 64 bits", exampleWith(R"("playback-error":2)", R"("playback-error":18446744073709551616)"),
         "(reader)"},
        {"durations on an untimed event", exampleWith(R"({"count":1})", R"({"count":1,"durations":[0,0,0,0,0]})"),
         "field usage.app-launch.durations: durations on an untimed event"},
        {"not an object", "[1]", "(reader)"},
        {"not JSON", "{\"schema\":1", "(reader)"},
        {"trailing bytes", std::string(exampleBytes) + "x", "(reader)"},
        {"10 MB of nested arrays", deepDocument, "(reader)"},
    };
    for (const auto& row : rows) {
        auto read = DiagnosticsBundle::decode(row.bytes, allOff);
        // Ends the test at the first document that is accepted, since the lines below need an
        // error to look at.
        ASSERT_FALSE(read) << row.what;
        // For the reader's refusals only the kind of error is checked, so their wording may change
        // freely; the bundle's own messages must match to the letter.
        if (row.error == "(reader)")
            EXPECT_TRUE(std::holds_alternative<DiagReadError>(read.error())) << row.what << ": " << describe(read.error());
        else
            EXPECT_EQ(describe(read.error()), row.error) << row.what;
    }
}

TEST(DiagnosticsBundle, ReadingEdges) {
    // "durations": null reads as no durations.
    auto nullDurations = DiagnosticsBundle::decode(
        exampleWith(R"({"count":1})", R"({"count":1,"durations":null})"), allOff);
    ASSERT_TRUE(nullDurations);
    // The parentheses around the snapshot keep the comma inside its braces from splitting the
    // macro's arguments.
    EXPECT_EQ(nullDurations->usage().at(UsageEvent::appLaunch), (CounterSnapshot{1, std::nullopt}));

    // Neither an unknown key's text nor an unknown name that leads to it
    // comes back in an error.
    for (const std::string& secret : {std::string("alice@example.com"), std::string("home-path")}) {
        // In top the secret is itself the unknown key. In inner it is an unknown event name with
        // the unknown key x beneath it, so a path leading to x would have to pass through the
        // secret.
        const std::string top = exampleWith(R"("schema":1)", R"("schema":1,")" + secret + R"(":0)");
        const std::string inner = exampleWith(R"("app-launch":{"count":1})", "\"" + secret + R"(":{"count":1,"x":0})");
        for (const auto& bytes : {top, inner}) {
            const std::string error = errorOf(bytes);
            EXPECT_NE(error, "(read)");
            EXPECT_EQ(error.find(secret), std::string::npos) << error;
        }
    }
    // Pins which message wins when both the event name and a key under it are unknown: the one
    // about the name, which needs no path.
    EXPECT_EQ(errorOf(exampleWith(R"("app-launch":{"count":1})", R"("a-secret":{"count":1,"x":0})")),
              "unknown event name in usage");
    // The reader's own errors name no part of the document.
    EXPECT_EQ(errorOf(exampleWith(R"("schema":1)", R"("schema":1,"reason":"secret-text")")).find("secret"),
              std::string::npos);
    // The bare word is not a JSON value, so the refusal comes while the text is still being
    // parsed.
    EXPECT_EQ(errorOf("{\"schema\": secret-text}").find("secret"), std::string::npos);
}

TEST(DiagVocabulary, Buckets) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Each bucket starts at its lower limit: 59.999 seconds is still under a minute and 60.0
    // already falls in the next one, just as 21600, six hours exactly, counts as longer. Negative
    // zero equals zero and stays in the first bucket. A missing, negative, infinite or NaN length
    // is unknown.
    const std::pair<std::optional<double>, SessionLength> lengths[] = {
        {0.0, SessionLength::under1Minute},      {-0.0, SessionLength::under1Minute},
        {59.999, SessionLength::under1Minute},   {60.0, SessionLength::under10Minutes},
        {3599.0, SessionLength::under1Hour},     {21599.0, SessionLength::under6Hours},
        {21600.0, SessionLength::longer},        {-1.0, SessionLength::unknown},
        {std::nullopt, SessionLength::unknown},  {inf, SessionLength::unknown},
        {nan, SessionLength::unknown},
    };
    for (auto [seconds, bucket] : lengths)
        EXPECT_EQ(SessionLength::bucket(seconds).rawValue(), bucket.rawValue()) << seconds.value_or(-99);
    // Durations have no unknown bucket, so negative, infinite and NaN values all land in bucket 0.
    // Infinity in particular does not go to the top bucket, which starts at 3600.
    const std::pair<double, int> durations[] = {{9.99, 0}, {10, 1}, {59.9, 1}, {60, 2}, {3599, 3}, {3600, 4},
                                                {-5, 0},   {inf, 0}, {-inf, 0}, {nan, 0}};
    for (auto [seconds, raw] : durations) EXPECT_EQ(DurationBucket::of(seconds).rawValue(), raw) << seconds;
    // The same five that validation demands of every durations list.
    EXPECT_EQ(DurationBucket::count, 5u);

    // Wire names: exact and case-sensitive, in table order.
    EXPECT_EQ(UsageEvent::allCases().size(), 10u);
    EXPECT_EQ(UsageEvent::allCases()[9].rawValue(), "diagnostics-sent");
    EXPECT_EQ(UsageEvent::fromRaw("channel-open"), std::optional<UsageEvent>(UsageEvent::channelOpen));
    EXPECT_FALSE(UsageEvent::fromRaw("Channel-Open"));
    // A value outside the cases (made by a cast) has no wire name: the table
    // is not read past its end.
    EXPECT_EQ(UsageEvent(static_cast<UsageEvent::Case>(10)).rawValue(), "");
    EXPECT_EQ(FailureName(static_cast<FailureName::Case>(200)).rawValue(), "");
    int timed = 0;
    // timed() gives a bool, which adds 0 or 1, so the sum is the number of timed events. The two
    // are library-play, checked below, and channel-open, whose durations the example bundle
    // carries.
    for (UsageEvent e : UsageEvent::allCases()) timed += e.timed();
    EXPECT_EQ(timed, 2);
    EXPECT_TRUE(UsageEvent(UsageEvent::libraryPlay).timed());
    EXPECT_EQ(FailureName::allCases().back().rawValue(), "diagnostics-dropped");
    EXPECT_EQ(DiagReason::fromRaw("unclean-exit"), std::optional<DiagReason>(DiagReason::uncleanExit));
    // Raw values run from 0 to 4, so 5 is the first one outside.
    EXPECT_FALSE(DurationBucket::fromRaw(5));
}

TEST(DiagIdentity, KernelReleaseAndModelAreFolded) {
    // Up to three dotted numbers are kept, reading stops at the first thing that doesn't fit, and
    // absent parts become 0. So "6.1.0-18-amd64" gives 6.1.0, "5.15" gives 5.15.0, and "x6.1",
    // which doesn't start with a digit, gives 0.0.0.
    const std::pair<const char*, const char*> releases[] = {
        {"6.1.0-18-amd64", "6.1.0"}, {"5.15", "5.15.0"}, {"6.8.0", "6.8.0"}, {"6", "6.0.0"},
        {"4.19.0+", "4.19.0"},       {"", "0.0.0"},      {"x6.1", "0.0.0"},  {"6.1.2.3", "6.1.2"},
    };
    for (auto [release, version] : releases) EXPECT_EQ(DiagIdentity::osVersionFrom(release), version) << release;
    // Each run of characters other than letters and digits becomes one comma, with none left at
    // either end: " (20XW)  " after "9" turns into ",20XW". A name with nothing usable, such as "
    // -- ", becomes "unknown" instead of an empty string. Longer names are cut to 32 characters,
    // which keeps them below the 33 that validation refuses.
    const std::pair<std::string, std::string> models[] = {
        {"XPS 13 9310", "XPS,13,9310"},
        {"  ThinkPad X1 Carbon Gen 9 (20XW)  ", "ThinkPad,X1,Carbon,Gen,9,20XW"},
        {"Raspberry Pi 4 Model B Rev 1.4", "Raspberry,Pi,4,Model,B,Rev,1,4"},
        {"MacBookPro18,3", "MacBookPro18,3"},
        {"", "unknown"},
        {" -- ", "unknown"},
        {std::string(40, 'A'), std::string(32, 'A')},
    };
    for (const auto& [name, model] : models) EXPECT_EQ(DiagIdentity::modelIdentifier(name), model) << name;
    EXPECT_EQ((DiagIdentity{"2.1", "340", "6.1.0", "X"}).versionHeader(), "2.1 (340)");
}

}  // namespace
}  // namespace orlen
