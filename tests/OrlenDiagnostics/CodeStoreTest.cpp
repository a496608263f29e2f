// Support codes: the validity rule and the store on real files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Core/Json.hpp"
#include "OrlenDiagnostics/CodeStore.hpp"
#include "OrlenDiagnostics/DiagCode.hpp"
#include "Platform/AtomicFile.hpp"
#include "FileMode.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Pins the rule for support codes and their display form, then drives the code store against real
// files. The store tests share a pattern: build a store on a path, change the file through record
// or by writing raw bytes, then compare load with a State of two optional records, the last one
// and the last automatic one. Each test starts from a fresh folder, but its steps build on the
// file left by the step before, so their order matters.
TEST(DiagCode, ValidityAndDisplay) {
    const DiagSabotage allOff{};
    const std::pair<std::string, bool> codes[] = {
        {"ABCD2345", true},   {"ZZZZ9999", true},  {"ABCD234", false},   {"ABCD23456", false}, {"abcd2345", false},
        {"ABCd2345", false},  {"ABCD2340", false}, {"ABCD2341", false},  {"ABCI2345", false},  {"ABCO2345", false},
        {"ABCD-EFGH", false}, {"ABCD 234", false}, {"", false},          {"0", false},         {"a", false},
    };
    for (const auto& [code, valid] : codes) EXPECT_EQ(DiagCode::isValid(code, allOff), valid) << code;
    // The switch drops the checks on length and characters, yet an empty code stays invalid. An
    // unknown switch name would make value() throw instead of quietly testing the normal rule.
    const DiagSabotage off = DiagSabotage::named("code-check-off").value();
    EXPECT_TRUE(DiagCode::isValid("a", off));
    EXPECT_TRUE(DiagCode::isValid("ABCD-EFGH", off));
    EXPECT_FALSE(DiagCode::isValid("", off));
    // The rows above refuse I, O, 0 and 1, which leaves 24 letters and the digits 2 to 9: 24 + 8 =
    // 32.
    EXPECT_EQ(DiagCode::alphabet.size(), 32u);

    EXPECT_EQ(DiagCode::display("ABCD2345"), "ABCD-2345");
    // Text that is not eight characters long comes back unchanged. "ABCD-2345" has nine, so a code
    // that is already grouped does not gain a second hyphen.
    for (const char* other : {"", "ABCD234", "ABCD23456", "ABCD-2345"}) EXPECT_EQ(DiagCode::display(other), other);
}

TEST(CodeStore, RecordsLastAndLastAutomatic) {
    const fs::path folder = test::freshFolder("diagnostics");
    const CodeStore store(folder / CodeStore::fileName, DiagSabotage{});
    EXPECT_EQ(store.load(), CodeStore::State{});
    EXPECT_FALSE(fs::exists(store.url())) << "making the store or loading wrote a file";

    // An unclean exit counts as automatic, so this one call fills both slots. The fraction .25 is
    // exact in a double, which lets the time be compared with == after its trip through JSON.
    ASSERT_TRUE(store.record("AAAA2222", DiagReason::uncleanExit, 1'700'000'000.25));
    const CodeStore::Record automatic{"AAAA2222", 1'700'000'000.25, DiagReason::uncleanExit};
    EXPECT_EQ(store.load(), (CodeStore::State{automatic, automatic}));
    EXPECT_EQ(test::fileMode(store.url()), 0600u);
    EXPECT_EQ(store.load().last->display(), "AAAA-2222");

    // A report on request moves "last" only.
    ASSERT_TRUE(store.record("BBBB3333", DiagReason::userRequest, 1'700'000'100.5));
    const CodeStore::Record requested{"BBBB3333", 1'700'000'100.5, DiagReason::userRequest};
    EXPECT_EQ(store.load(), (CodeStore::State{requested, automatic}));
    // Comparing the bytes rather than the parsed value also pins the key order, alphabetical
    // within each record, and the way the times are printed.
    EXPECT_EQ(*AtomicFile::read(store.url()),
              R"({"last":{"at":1700000100.5,"code":"BBBB3333","reason":"user-request"},)"
              R"("lastAutomatic":{"at":1700000000.25,"code":"AAAA2222","reason":"unclean-exit"}})");

    // The most recent call wins even with an earlier time: the clock may
    // have been set back since.
    ASSERT_TRUE(store.record("CCCC4444", DiagReason::uncleanExit, 1'600'000'000));
    const CodeStore::Record earlier{"CCCC4444", 1'600'000'000, DiagReason::uncleanExit};
    EXPECT_EQ(store.load(), (CodeStore::State{earlier, earlier}));

    // Another store of the same file reads what this one wrote.
    EXPECT_EQ(CodeStore(store.url(), DiagSabotage{}).load(), store.load());
}

TEST(CodeStore, DamagedMissingAndUnwritable) {
    const fs::path folder = test::freshFolder("diagnostics");
    const CodeStore store(folder / CodeStore::fileName, DiagSabotage{});
    // In turn: cut-off JSON, an array instead of an object, a record without its time, and a
    // reason that is not known. Each loads as an empty state, not as an error or half a record.
    for (const char* damaged : {"{", "[]", R"({"last":{"code":"AAAA2222","reason":"user-request"}})",
                                R"({"last":{"at":1,"code":"AAAA2222","reason":"crash"}})"}) {
        // AtomicFile::write gives a false value on success, the opposite of record, hence
        // ASSERT_FALSE here and ASSERT_TRUE there.
        ASSERT_FALSE(AtomicFile::write(store.url(), damaged));
        EXPECT_EQ(store.load(), CodeStore::State{}) << damaged;
    }
    // Unknown keys are ignored; the next record keeps only what it read.
    ASSERT_FALSE(AtomicFile::write(store.url(), R"({"future":1,"last":{"at":5,"code":"AAAA2222","reason":"user-request","x":2}})"));
    EXPECT_EQ(store.load().last, (CodeStore::Record{"AAAA2222", 5, DiagReason::userRequest}));
    ASSERT_FALSE(AtomicFile::write(store.url(), "not json"));
    // Unreadable content does not block a new record. Nothing could be carried over from it, and a
    // requested report does not fill the automatic slot, so that slot stays empty.
    ASSERT_TRUE(store.record("BBBB3333", DiagReason::userRequest, 10));
    EXPECT_EQ(store.load(), (CodeStore::State{CodeStore::Record{"BBBB3333", 10, DiagReason::userRequest}, std::nullopt}));

    // Without the diagnostics folder nothing is made.
    const fs::path missing = folder / "gone";
    const CodeStore nowhere(missing / CodeStore::fileName, DiagSabotage{});
    // The store does not create its parent folder: record reports failure and load still answers
    // with an empty state.
    EXPECT_FALSE(nowhere.record("AAAA2222", DiagReason::uncleanExit, 1));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(nowhere.load(), CodeStore::State{});

    // With the permissions switch the file keeps the default mode.
    const CodeStore loose(folder / "loose.json", DiagSabotage::named("spool-permissions-default").value());
    ASSERT_TRUE(loose.record("AAAA2222", DiagReason::uncleanExit, 1));
    // The default mode depends on the process's umask, for example 0644 under 022, so the test
    // only asks that it differs from 0600.
    EXPECT_NE(test::fileMode(loose.url()), 0600u);
}

}  // namespace
}  // namespace orlen
