// What the application and the swap helper must agree on: lock keys, the files
// beside an install folder, the lock folders, identity files, process start
// times and the updater log's lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/ProcStart.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwap/UpdaterLog.hpp"
#include "Platform/Environment.hpp"
#include "UpdaterTestSupport.hpp"

using namespace qx;
using namespace updatertest;

TEST(LockKey, MatchesFixedVectorsForMissingFolders) {
    // The parent does not exist, so the path is hashed as written, composed and lower-cased.
    EXPECT_EQ(SwapPaths::lockKey("/Applications/Orlen Player.app"),
              "74ed1ca54a9e8a3698d1d81e98a0dba61ce2c9040ec55f96e53a8900a1c3aef4");
    // "e" + combining acute (decomposed) and a capital U with diaeresis.
    EXPECT_EQ(SwapPaths::lockKey("/Applications/Cafe\xcc\x81 \xc3\x9c.app"),
              "af5074d1ab15f81e47ca8f57176d8de87da12487f7dd35050a57dc184091b08a");
    EXPECT_EQ(SwapPaths::lockPath("/Applications/Orlen Player.app", "/r"),
              "/r/74ed1ca54a9e8a3698d1d81e98a0dba61ce2c9040ec55f96e53a8900a1c3aef4.lock");
}

TEST(LockKey, EverySpellingOfOneInstallationNamesOneFile) {
    fs::path top = test::freshFolder("spellings");
    fs::create_directories(top / "Apps");
    fs::create_symlink(top / "Apps", top / "link");
    std::string base = (top / "Apps").string();
    std::string key = SwapPaths::lockKey(base + "/Caf\xc3\xa9.app");
    const std::string same[] = {
        base + "/Caf\xc3\xa9.app/",               // trailing slash
        base + "/Caf\xc3\xa9.app///",             // several
        base + "/CAF\xc3\x89.app",                // letter case, non-ASCII too
        base + "/Cafe\xcc\x81.app",               // decomposed
        (top / "link").string() + "/Caf\xc3\xa9.app",  // a link among the parents
        base + "/../Apps/Caf\xc3\xa9.app",        // dot-dot in the parent
    };
    for (auto& p : same) EXPECT_EQ(SwapPaths::lockKey(p), key) << p;
    // The install folder itself is never resolved.
    fs::create_directories(top / "Apps/Real.app");
    fs::create_symlink(top / "Apps/Real.app", top / "Apps/Alias.app");
    EXPECT_NE(SwapPaths::lockKey(base + "/Alias.app"), SwapPaths::lockKey(base + "/Real.app"));
    // Bytes that are not UTF-8 still give a key of their own.
    std::string bad = SwapPaths::lockKey(base + "/\xff.app");
    EXPECT_EQ(bad.size(), 64u);
    EXPECT_NE(bad, SwapPaths::lockKey(base + "/\xfe.app"));
}

TEST(BesideFiles, NamesStandInTheCanonicalFolder) {
    fs::path top = test::freshFolder("beside");
    fs::create_directories(top / "Apps");
    fs::create_symlink(top / "Apps", top / "link");
    std::string viaLink = (top / "link/Orlen Player.app/").string();
    std::string folder = fs::canonical(top / "Apps").string();
    EXPECT_EQ(SwapPaths::markerPath(viaLink, SwapPaths::kGateSuffix), folder + "/.Orlen Player.app.qxu-gate");
    EXPECT_EQ(SwapPaths::markerPath(viaLink, SwapPaths::kLockSuffix), folder + "/.Orlen Player.app.qxu-lock");
    EXPECT_EQ(SwapPaths::markerPath(viaLink, SwapPaths::kRecordSuffix), folder + "/.Orlen Player.app.qxu-record");
    EXPECT_EQ(SwapPaths::recordName("X.app", ".qxu-record"), ".X.app.qxu-record");
    EXPECT_EQ(SwapPaths::canonicalBundlePath("/"), "/");
    EXPECT_EQ(SwapPaths::canonicalBundlePath("/X.app"), "/X.app");
    EXPECT_EQ(SwapPaths::canonicalBundlePath("/no/such/folder/X.app/"), "/no/such/folder/X.app");
}

TEST(LockRoot, FoldersAreMadeSharedAndRefusedWhenUnsafe) {
    fs::path top = test::freshFolder("roots");
    auto mode = [](const fs::path& p) {
        struct stat st {};
        ::lstat(p.c_str(), &st);
        return st.st_mode & 07777;
    };
    // Missing folders are created sticky and open to all.
    EXPECT_EQ(LockRoot::prepareLockRoot((top / "made/locks").string()).refusal, std::nullopt);
    EXPECT_EQ(mode(top / "made"), 01777u);
    EXPECT_EQ(mode(top / "made/locks"), 01777u);
    // Our own folder with another mode is set back.
    fs::create_directories(top / "own/locks");
    fs::permissions(top / "own/locks", fs::perms(0700));
    EXPECT_EQ(LockRoot::prepareLockRoot((top / "own/locks").string()).refusal, std::nullopt);
    EXPECT_EQ(mode(top / "own/locks"), 01777u);
    // A link is never a lock folder.
    fs::create_directories(top / "elsewhere");
    fs::create_directories(top / "linked");
    fs::create_symlink(top / "elsewhere", top / "linked/locks");
    EXPECT_EQ(LockRoot::prepareLockRoot((top / "linked/locks").string()).refusal,
              (top / "linked/locks").string() + " is a link or a file, not a folder");
    // A folder of another account without the sticky bit is refused.
    if (::geteuid() == 0) {
        fs::create_directories(top / "other/locks");
        ::chmod((top / "other/locks").c_str(), 0755);
        ASSERT_EQ(::chown((top / "other/locks").c_str(), 4321, 4321), 0);
        EXPECT_EQ(LockRoot::prepareLockRoot((top / "other/locks").string()).refusal,
                  (top / "other/locks").string() + " is shared without the sticky bit");
        // With the sticky bit its owner could still replace the lock files in it.
        ::chmod((top / "other/locks").c_str(), 01777);
        EXPECT_EQ(LockRoot::prepareLockRoot((top / "other/locks").string()).refusal,
                  (top / "other/locks").string() + " belongs to the account " + LockRoot::accountName(4321) +
                      ", which can replace what is in it");
    }
    // A parent that cannot be read, and one that cannot be made.
    writeFile(top / "file", "x");
    EXPECT_EQ(LockRoot::prepareLockRoot((top / "file/sub/locks").string()).refusal,
              (top / "file/sub").string() + " cannot be read (errno 20)");
    fs::create_directories(top / "closed");
    ::chmod((top / "closed").c_str(), 0555);
    if (::geteuid() != 0) {
        EXPECT_EQ(LockRoot::prepareLockRoot((top / "closed/sub/locks").string()).refusal,
                  (top / "closed/sub").string() + " could not be created (errno 13)");
    }
}

TEST(BundleIdentity, ReadsOnlyAWellFormedIdentifier) {
    struct Case {
        const char* text;
        std::optional<std::string> identifier;
    } cases[] = {
        {R"({"identifier":"com.marivone.orlen","name":"Orlen Player","version":"1.2","build":"7"})",
         "com.marivone.orlen"},
        {R"({"identifier":"com.x","version":3})", "com.x"},  // a version that is no string reads as empty
        {R"({"identifier":""})", std::nullopt},
        {R"({"identifier":7})", std::nullopt},
        {R"({"name":"x"})", std::nullopt},
        {R"(["com.x"])", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (auto& c : cases) {
        fs::path bundle = test::freshFolder("identity");
        writeFile(bundle / BundleIdentity::kRelativePath, c.text);
        auto id = BundleIdentity::read(bundle.string());
        EXPECT_EQ(id ? std::optional<std::string>(id->identifier) : std::nullopt, c.identifier) << c.text;
    }
    EXPECT_EQ(BundleIdentity::read(test::freshFolder("no-identity").string()), std::nullopt);
    BundleIdentity full{"com.a", "A", "2.0", "9"};
    fs::path bundle = test::freshFolder("roundtrip");
    writeFile(bundle / BundleIdentity::kRelativePath, full.json());
    EXPECT_EQ(BundleIdentity::read(bundle.string()), full);
}

TEST(ProcStart, TextAndKernelRecord) {
    EXPECT_EQ((ProcStart{12, 5}).description(), "12.5");  // microseconds are not padded
    EXPECT_EQ(ProcStart::parse("12.5"), (ProcStart{12, 5}));
    EXPECT_EQ(ProcStart::parse("..12..5."), (ProcStart{12, 5}));
    for (auto bad : {"12", "12.5.1", "a.5", "12.-5", "", "."}) EXPECT_EQ(ProcStart::parse(bad), std::nullopt) << bad;
    // A command name with blanks and parentheses does not shift the fields.
    std::string stat = "42 (a) b) c) S";
    for (int field = 4; field <= 21; ++field) stat += " 0";
    stat += " 123456 9";
    EXPECT_EQ(ProcStart::startTicks(stat), 123456u);
    EXPECT_EQ(ProcStart::startTicks("42 (x) S 1 2"), std::nullopt);

    auto self = ProcStart::of(::getpid());
    ASSERT_TRUE(self.has_value());
    EXPECT_EQ(ProcStart::of(::getpid()), self);  // stable, unlike a wall-clock reading
    EXPECT_LT(self->usec, 1'000'000u);
    EXPECT_EQ(ProcStart::parse(self->description()), self);
    EXPECT_EQ(ProcStart::of(0x3ffffff0), std::nullopt);
    // A later process has a later start.
    pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        _exit(0);
    }
    auto later = ProcStart::of(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(later.has_value());
    EXPECT_GE(later->sec * 1'000'000 + later->usec, self->sec * 1'000'000 + self->usec);
}

TEST(UpdaterLog, LineFormatAndAppend) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::tm t {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 2;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    std::time_t when = ::timegm(&t);
    EXPECT_EQ(UpdaterLog::line(when, UpdaterLog::kApp, "gate free"), "2026-03-02 09:05:03 app: gate free\n");
    EXPECT_EQ(UpdaterLog::line(when, UpdaterLog::kShim, "a\nforged line"), "2026-03-02 09:05:03 shim: a\\nforged line\n");
    EXPECT_EQ(UpdaterLog::pathFor("Orlen Player"),
              (orlen::Environment::stateHome() / "Orlen Player/Logs/updater.log").string());

    // The first line makes the folders and the file; later lines append.
    fs::path log = test::freshFolder("log") / "deep/er/updater.log";
    UpdaterLog::append(log.string(), "one\n");
    UpdaterLog::append(log.string(), "two\n");
    EXPECT_EQ(slurp(log), "one\ntwo\n");
    struct stat st {};
    ::stat(log.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~static_cast<unsigned>(::umask(::umask(0))));
    // A folder that cannot be made drops the line quietly.
    fs::path blocked = test::freshFolder("blocked");
    writeFile(blocked / "file", "x");
    UpdaterLog::append((blocked / "file/updater.log").string(), "lost\n");
    EXPECT_EQ(slurp(blocked / "file"), "x");
}
