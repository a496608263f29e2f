// The report outbox on real files: the size limit, the scrubber's refusal,
// eviction (held codes last), the leftover sweep and the metadata's changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "Core/Json.hpp"
#include "DiagExamples.hpp"
#include "OrlenDiagnostics/DiagOutbox.hpp"
#include "support/FileBytes.hpp"
#include "FileMode.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Kind = DiagOutbox::EnqueueError::Kind;

std::vector<std::string> namesOf(const std::vector<DiagOutbox::Item>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
}

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename());
    return out;
}

// A bundle whose body is `size` bytes: validation off, the version padded
// with text no rule flags.
DiagnosticsBundle sized(std::size_t size, const DiagSabotage& sabotage) {
    auto make = [&](std::size_t pad) {
        DiagIdentity id = test::exampleIdentity();
        for (std::size_t i = 0; i < pad; ++i) id.appVersion += i % 2 ? ' ' : 'a';
        return DiagnosticsBundle::make(id, DiagReason::userRequest, SessionLength::under1Hour, {}, {}, sabotage).value();
    };
    const std::size_t base = make(0).encoded(sabotage)->size();
    return make(size - base);
}

TEST(DiagOutbox, SizeLimitAndRefusalsWriteNothing) {
    const fs::path dir = test::freshFolder("diagnostics") / DiagOutbox::folderName;
    const DiagSabotage schemaOff = *DiagSabotage::named("schema-off");
    const DiagOutbox outbox(dir, schemaOff);

    auto tooLarge = outbox.enqueue(sized(65'537, schemaOff), "request-A", 1, false);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error(), (DiagOutbox::EnqueueError{Kind::tooLarge, {}, {}, 65'537}));
    EXPECT_FALSE(fs::exists(dir));

    auto exact = outbox.enqueue(sized(65'536, schemaOff), "request-A", 1, false);
    ASSERT_TRUE(exact) << static_cast<int>(exact.error().kind);
    EXPECT_EQ(fs::file_size(exact->bodyURL), 65'536u);
    EXPECT_EQ(test::fileMode(dir), 0700u);
    EXPECT_EQ(test::fileMode(exact->bodyURL), 0600u);
    EXPECT_EQ(test::fileMode(dir / "request-A.meta"), 0600u);

    // A report the scrubber flags (here through its upload header) is blocked.
    const fs::path fresh = test::freshFolder("diagnostics") / DiagOutbox::folderName;
    DiagIdentity flagged = test::exampleIdentity();
    flagged.appVersion = "10.0.0.1";
    auto bundle = DiagnosticsBundle::make(flagged, DiagReason::userRequest, SessionLength::unknown, {}, {}, {}).value();
    auto blocked = DiagOutbox(fresh, {}).enqueue(bundle, "request-B", 1, false);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind, Kind::blocked);
    EXPECT_EQ(blocked.error().hits,
              (std::vector<DiagScrubber::Hit>{{"ipv4", "body"}, {"ipv4", "header X-App-Version"}}));
    EXPECT_FALSE(fs::exists(fresh));
    // A name outside the pattern, and a bundle that does not validate.
    EXPECT_EQ(DiagOutbox(fresh, {}).enqueue(test::exampleBundle(), "request-a.b", 1, false).error().kind, Kind::badName);
    auto invalid = DiagnosticsBundle::make(flagged, DiagReason::userRequest, SessionLength::unknown,
                                           {{FailureName::playbackError, -1}}, {}, schemaOff)
                       .value();
    EXPECT_EQ(DiagOutbox(fresh, {}).enqueue(invalid, "request-C", 1, false).error().kind, Kind::schema);
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(DiagOutbox, EvictionKeepsFiveAndHeldCodesGoLast) {
    const fs::path dir = test::freshFolder("diagnostics") / DiagOutbox::folderName;
    const DiagOutbox outbox(dir, {});
    const auto bundle = test::exampleBundle();
    // Two items at the same time: the name decides.
    for (const char* name : {"request-B", "request-A"}) ASSERT_TRUE(outbox.enqueue(bundle, name, 10, false));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(outbox.enqueue(bundle, "request-C" + std::to_string(i), 20 + i, false));
    EXPECT_EQ(namesOf(outbox.items()),
              (std::vector<std::string>{"request-A", "request-B", "request-C0", "request-C1", "request-C2"}));
    ASSERT_TRUE(outbox.enqueue(bundle, "request-D", 30, false));
    EXPECT_EQ(namesOf(outbox.items()),
              (std::vector<std::string>{"request-B", "request-C0", "request-C1", "request-C2", "request-D"}));

    // An item holding a code is kept while others can go.
    ASSERT_TRUE(outbox.keepCode("request-B", "ABCD2345"));
    ASSERT_TRUE(outbox.enqueue(bundle, "request-E", 40, false));
    EXPECT_EQ(namesOf(outbox.items()),
              (std::vector<std::string>{"request-B", "request-C1", "request-C2", "request-D", "request-E"}));

    // An item older than all five is evicted in its own call.
    auto old = outbox.enqueue(bundle, "unclean-OLD", 1, false);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->name, "unclean-OLD");
    EXPECT_FALSE(outbox.item("unclean-OLD"));
    EXPECT_FALSE(fs::exists(old->bodyURL));
    EXPECT_EQ(outbox.items().size(), 5u);
}

TEST(DiagOutbox, IfAbsentAttemptsAndCodes) {
    const fs::path dir = test::freshFolder("diagnostics") / DiagOutbox::folderName;
    const DiagOutbox outbox(dir, {});
    EXPECT_TRUE(outbox.items().empty());
    EXPECT_FALSE(outbox.item("request-X"));
    outbox.remove("request-X");
    EXPECT_FALSE(outbox.bumpAttempt("request-X"));
    EXPECT_FALSE(outbox.keepCode("request-X", "ABCD2345"));
    EXPECT_FALSE(fs::exists(dir));

    const auto bundle = test::exampleBundle();
    auto first = outbox.enqueue(bundle, "unclean-S1", 100, true).value();
    EXPECT_EQ(first.meta, (DiagOutbox::Meta{0, 100, DiagReason::userRequest, std::nullopt}));
    EXPECT_EQ(test::slurp(first.bodyURL), bundle.encoded({}).value());
    EXPECT_EQ(test::slurp(dir / "unclean-S1.meta"), R"({"attempts":0,"createdAt":100.0,"reason":"user-request"})");
    for (std::int64_t n = 1; n <= 3; ++n) EXPECT_EQ(outbox.bumpAttempt("unclean-S1"), n);
    ASSERT_TRUE(outbox.keepCode("unclean-S1", "AAAA2222"));
    ASSERT_TRUE(outbox.keepCode("unclean-S1", "BBBB3333"));
    const DiagOutbox::Meta held{3, 100, DiagReason::userRequest, "BBBB3333"};
    EXPECT_EQ(outbox.item("unclean-S1")->meta, held);
    EXPECT_EQ(test::slurp(first.bodyURL), bundle.encoded({}).value()) << "the body is never touched";

    // ifAbsent returns the stored item unchanged; without it the item starts over.
    EXPECT_EQ(outbox.enqueue(bundle, "unclean-S1", 200, true)->meta, held);
    EXPECT_EQ(outbox.enqueue(bundle, "unclean-S1", 200, false)->meta,
              (DiagOutbox::Meta{0, 200, DiagReason::userRequest, std::nullopt}));

    // The fault switch leaves the default modes: the 0600 check sees it.
    const fs::path loose = test::freshFolder("diagnostics") / DiagOutbox::folderName;
    auto item = DiagOutbox(loose, *DiagSabotage::named("spool-permissions-default")).enqueue(bundle, "request-L", 1, false);
    ASSERT_TRUE(item);
    EXPECT_NE(test::fileMode(item->bodyURL), 0600u);
    EXPECT_NE(test::fileMode(loose / "request-L.meta"), 0600u);
}

TEST(DiagOutbox, ListingSweepsLeftovers) {
    const fs::path dir = test::freshFolder("diagnostics") / DiagOutbox::folderName;
    const DiagOutbox outbox(dir, {});
    ASSERT_TRUE(outbox.enqueue(test::exampleBundle(), "request-KEEP", 5, false));
    const std::string meta = R"({"attempts":0,"createdAt":1,"reason":"unclean-exit","extra":true})";
    test::writeFile(dir / "unclean-bodyonly.json", "{}");         // no metadata: deleted
    test::writeFile(dir / "unclean-metaonly.meta", meta);         // no body: deleted
    test::writeFile(dir / "unclean-garbage.json", "{}");          // metadata no JSON: both deleted
    test::writeFile(dir / "unclean-garbage.meta", "{");
    test::writeFile(dir / "unclean-a.b.json", "{}");              // base with a dot: deleted
    test::writeFile(dir / "notes.meta", meta);                    // invalid base: deleted
    test::writeFile(dir / "readme.txt", "x");                     // other extension: kept
    test::writeFile(dir / "unclean-plain", "x");                  // no extension: kept
    test::writeFile(dir / "unclean-ok.json", "{}");               // a valid item (keys in any order)
    test::writeFile(dir / "unclean-ok.meta", meta);
    EXPECT_EQ(namesOf(outbox.items()), (std::vector<std::string>{"unclean-ok", "request-KEEP"}));
    EXPECT_EQ(listing(dir), (std::set<std::string>{"readme.txt", "unclean-plain", "request-KEEP.json",
                                                   "request-KEEP.meta", "unclean-ok.json", "unclean-ok.meta"}));
    EXPECT_EQ(outbox.item("unclean-ok")->meta, (DiagOutbox::Meta{0, 1, DiagReason::uncleanExit, std::nullopt}));

    const std::pair<const char*, bool> names[] = {
        {"unclean-A", true}, {"request-0-9-z", true}, {"unclean-", false}, {"Unclean-A", false},
        {"other-A", false},  {"request-a_b", false},  {"request-a.b", false},
        {"request-123456789012345678901234567890123456789012345678", true},
        {"request-1234567890123456789012345678901234567890123456789", false},
    };
    for (const auto& [name, valid] : names) EXPECT_EQ(DiagOutbox::validName(name), valid) << name;
}

}  // namespace
}  // namespace orlen
