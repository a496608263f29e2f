// The swap record beside an install folder: its bytes, publishing it whole
// or not at all under real syncs and renames (and the faults the hooks
// rehearse), reading and checking it, sweeping cut-off writes, and settling
// a left record against real folders whose identities moved.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include "Core/Json.hpp"
#include "Core/Sha256.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"
#include "QXUSwapHelper/SwapRun.hpp"
#include "LockTestSupport.hpp"

using namespace qx;
using namespace swaptest;

namespace {

// Starts with no rehearsal switches set; the tests bring in faults afterwards by assigning to
// run.hooks.
SwapRun recordRun() { return SwapRun({}, Seal({}), RehearsalSwitches{}, std::nullopt); }

// A scratch folder holding the install folder T.app and its incoming copy.
struct Beside {
    // Declared first, so it is destroyed last, after the Folder that was opened on its path.
    Scratch scratch;
    std::unique_ptr<Folder> folder;
    SwapRun run = recordRun();

    // Both bundles are empty directories, because the record tells them apart by identity and not
    // by content. They are made before the folder is opened.
    Beside() {
        fs::create_directory(scratch / "T.app");
        fs::create_directory(scratch / ".T.app.incoming");
        reopen();
    }
    // Called again by tests that change the scratch folder's mode, so that the write works from a
    // Folder opened after the change. The pointer can be null if the open fails.
    void reopen() { folder = Folder::open(scratch.path().string()); }
    fs::path record() const { return scratch / ".T.app.qxu-record"; }
    // Reads the identities at the moment of the call. A marker taken before a rename therefore
    // keeps the old ones, which is what a left record looks like.
    Marker swap() const {
        return {"swap", folder->path(), "T.app", ".T.app.incoming", folder->idOf("T.app"), folder->idOf(".T.app.incoming")};
    }
    // The record is placed beside T.app whatever m.dest says. That lets a test leave a record
    // whose contents disagree with its own file name.
    RecordWrite write(const Marker& m, Report* report = nullptr) { return writeMarker(run, *folder, "T.app", m, report); }
    MarkerRead read() { return readMarker(run, *folder, "T.app"); }
    MarkerState resolve() { return resolveMarker(run, *folder, "T.app"); }
    // The names beginning ".T.app.qxu-record.tmp." in the folder.
    std::vector<std::string> temps() const {
        // Directory order is unspecified, so callers compare the count, or the whole list only
        // when a single name is expected.
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(scratch.path()))
            if (e.path().filename().string().rfind(".T.app.qxu-record.tmp.", 0) == 0) out.push_back(e.path().string());
        return out;
    }
};

// Taken before and after a resolve to show that a record kept in doubt was not rewritten.
std::string fileSha(const fs::path& p) { return orlen::Sha256::hex(slurp(p)); }

}  // namespace

TEST(SwapRecord, BytesAreTheCanonicalRecordAndAWriteLeavesExactlyThem) {
    Marker m{"swap", "/opt/A b", "T.app", ".T.app.incoming", FileID{2049, 77}, FileID{2049, 78}};
    // 2026-01-02 03:04:05 local time.
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 give January 2026.
    when.tm_year = 126, when.tm_mon = 0, when.tm_mday = 2, when.tm_hour = 3, when.tm_min = 4, when.tm_sec = 5;
    // A negative value makes mktime work out daylight saving itself, so the local time text comes
    // out the same in whatever zone the test runs.
    when.tm_isdst = -1;
    // The keys are in alphabetical order, slashes are escaped, and an identity is its two numbers
    // joined by a colon: FileID{2049, 77} becomes "2049:77". Any change to this order or escaping
    // changes the bytes and fails here.
    EXPECT_EQ(m.data(321, std::mktime(&when)),
              R"({"dest":"T.app","dest-id":"2049:77","folder":"\/opt\/A b","op":"swap","other":".T.app.incoming",)"
              R"("other-id":"2049:78","pid":321,"qxu-swap-record":1,"state":"intent","time":"2026-01-02 03:04:05"})");
    EXPECT_EQ(m.summary(), "swap of .T.app.incoming and T.app in /opt/A b (intent)");
    // A move has no bundle at its destination yet. The absent identity is written as the word
    // "missing" and the field is not left out.
    Marker move{"move", "/x", "T.app", "N", std::nullopt, FileID{1, 2}};
    EXPECT_NE(move.data(1, 0)->find(R"("dest-id":"missing")"), std::string::npos);
    EXPECT_EQ((Marker{"swap", "/bad\xff", "T.app", "N", FileID{1, 2}, FileID{1, 3}}.data()), std::nullopt)
        << "a folder that is not UTF-8 gives no bytes";

    // Only the first name is expected to pass; a dot name, a path with a slash and an empty name
    // are all refused.
    for (const char* name : {"T.app", ".", "..", "a/b", ""})
        EXPECT_EQ(plainName(name), std::string(name) == "T.app") << name;
    // The explicit length keeps the NUL inside the string. Built from the bare literal, it would
    // end at the NUL and test just "a".
    EXPECT_FALSE(plainName(std::string("a\0b", 3)));

    Beside b;
    ASSERT_TRUE(b.folder);
    const Marker written = b.swap();
    ASSERT_EQ(b.write(written).kind, RecordWrite::Kind::written);
    const std::string bytes = slurp(b.record());
    // The write stamps its own clock time, which the test cannot predict. The time is read back
    // out of the record and fed to data() again, so the comparison covers the complete bytes
    // without depending on when the write ran.
    auto time = orlen::json::parse(bytes)->at("time").get<std::string>();
    std::tm parsed{};
    ASSERT_NE(::strptime(time.c_str(), "%Y-%m-%d %H:%M:%S", &parsed), nullptr);
    parsed.tm_isdst = -1;
    EXPECT_EQ(bytes, written.data(::getpid(), std::mktime(&parsed)));
    EXPECT_TRUE(b.temps().empty());
    auto read = b.read();
    ASSERT_EQ(read.kind, MarkerRead::Kind::complete) << read.text;
    EXPECT_EQ(read.marker, written);
    // The owner comes back beside the marker; it is not one of the record's fields.
    EXPECT_EQ(read.owner, ::geteuid());
}

TEST(SwapRecord, ReadingChecksSizeSyntaxFieldsAndIdentities) {
    Beside b;
    // Removes the old record before writing, so each case starts from a new file with mode 0600,
    // even after a read has changed the last one.
    auto put = [&](const std::string& text) {
        fs::remove(b.record());
        writeFile(b.record(), text, fs::perms(0600));
        return b.read();
    };
    // This piece ends in a comma and the next has no closing brace, so head + ids alone is
    // cut-short JSON and a case must add "}" to make it whole.
    const std::string head = R"({"qxu-swap-record":1,"op":"swap","folder":"/f","dest":"T.app","other":"I",)";
    const std::string ids = R"("dest-id":"1:2","other-id":"1:3")";

    // Exactly 64 KB of valid JSON is read, one byte more is not.
    std::string body = head + ids + R"(,"pad":")";
    // The 2 leaves room for the closing quote and brace, which brings the total to exactly 65536
    // bytes.
    std::string full = body + std::string(65536 - body.size() - 2, 'x') + "\"}";
    ASSERT_EQ(full.size(), 65536u);
    EXPECT_EQ(put(full).kind, MarkerRead::Kind::complete);
    // The extra byte goes inside the padding string. The JSON stays valid at 65537 bytes, so size
    // is the only ground for refusing it.
    full.insert(body.size(), "x");
    EXPECT_EQ(put(full), MarkerRead::problem(MarkerRead::Kind::malformed, "it is larger than 64 KB"));

    // The least a record carries is enough; the state defaults to "intent".
    auto least = put(head + ids + "}");
    ASSERT_EQ(least.kind, MarkerRead::Kind::complete);
    EXPECT_EQ(least.marker, (Marker{"swap", "/f", "T.app", "I", FileID{1, 2}, FileID{1, 3}, "intent"}));

    // The cases follow the reader's checks. The version must be an integer, so 1.0 counts as a
    // missing field. A swap needs two real identities, while a move or restore needs "missing" at
    // the destination. An identity that is not a string, such as 7, is quoted as empty, and "1:-3"
    // fails because of its negative number.
    struct Case {
        std::string text, why;
    } cases[] = {
        {head + ids, "its JSON does not parse (cut short, or not a record)"},
        {"[1]", "it misses a field every record carries"},
        {R"({"qxu-swap-record":1.0,"op":"swap","folder":"/f","dest":"T.app","other":"I",)" + ids + "}",
         "it misses a field every record carries"},
        {R"({"qxu-swap-record":1,"op":"swap","folder":"/f","dest":"T.app",)" + ids + "}",
         "it misses a field every record carries"},
        {R"({"qxu-swap-record":1,"op":"rename","folder":"/f","dest":"T.app","other":"I",)" + ids + "}", "its op is rename"},
        {R"({"qxu-swap-record":1,"op":"swap","folder":"/f","dest":"T.app","other":"../x",)" + ids + "}",
         "it names T.app and ../x, which are not plain names"},
        {head + R"("dest-id":"missing","other-id":"1:3"})", "its identities (missing, 1:3) are not the ones a swap records"},
        {head + R"("dest-id":7,"other-id":"1:3"})", "its identities (, 1:3) are not the ones a swap records"},
        {R"({"qxu-swap-record":1,"op":"move","folder":"/f","dest":"T.app","other":"I",)" + ids + "}",
         "its identities (1:2, 1:3) are not the ones a move records"},
        {R"({"qxu-swap-record":1,"op":"restore","folder":"/f","dest":"T.app","other":"I","dest-id":"missing","other-id":"1:-3"})",
         "its identities (missing, 1:-3) are not the ones a restore records"},
    };
    for (const auto& c : cases) EXPECT_EQ(put(c.text), MarkerRead::problem(MarkerRead::Kind::malformed, c.why)) << c.text;

    // A record cut short stays byte for byte, in doubt.
    fs::remove(b.record());
    ASSERT_EQ(b.write(b.swap()).kind, RecordWrite::Kind::written);
    std::string whole = slurp(b.record());
    fs::remove(b.record());
    // Twelve bytes off the end take the closing quote and brace and the last ten characters of the
    // time. The text stops inside a string and cannot parse.
    writeFile(b.record(), whole.substr(0, whole.size() - 12), fs::perms(0600));
    const std::string before = fileSha(b.record());
    // The reader's own reason is quoted in brackets inside the message. The wording is "an earlier
    // move" even though a swap was written.
    EXPECT_EQ(b.resolve(),
              (MarkerState{MarkerState::Kind::doubt,
                           "the record " + b.record().string() + " of an earlier move at " + b.folder->path() +
                               "/T.app is malformed (its JSON does not parse (cut short, or not a record)); it is kept, "
                               "to be settled by hand"}));
    EXPECT_EQ(fileSha(b.record()), before);

    // Reading tightens this account's record to the folder's rule, never its bytes.
    fs::remove(b.record());
    writeFile(b.record(), head + ids + "}", fs::perms(0644));
    EXPECT_EQ(b.read().kind, MarkerRead::Kind::complete);
    // The first three characters of modeAndGroup are the octal mode, so the file written as 0644
    // has lost its group and other read bits.
    EXPECT_EQ(modeAndGroup(b.record()).substr(0, 3), "600");
    EXPECT_EQ(slurp(b.record()), head + ids + "}");
}

TEST(SwapRecord, AWriteThatFailsLeavesNoTemporaryFileAndTakesBackWhatItPublished) {
    Beside b;
    const Marker m = b.swap();
    // A failed write must show all three: the result kind, no record at the published name, and no
    // temporary file beside it.
    auto expectNothing = [&](const RecordWrite& w, const std::string& what) {
        EXPECT_EQ(w.kind, RecordWrite::Kind::notWritten) << what;
        EXPECT_FALSE(fs::exists(b.record())) << what;
        EXPECT_TRUE(b.temps().empty()) << what;
    };
    b.run.hooks.tempSyncFails = true;
    expectNothing(b.write(m), "the temporary file's sync fails");
    // A hook stays set until it is cleared, so this one is switched off to make the next failure
    // the one under test.
    b.run.hooks.tempSyncFails = false;
    b.run.hooks.recordWriteFails = true;
    expectNothing(b.write(m), "the write fails");
    b.run.hooks.recordWriteFails = false;

    // Here the record already has its final name when the sync fails, so the write has to remove
    // it again to report notWritten truthfully.
    b.run.hooks.folderSyncErrno = EIO;
    expectNothing(b.write(m), "the folder sync fails after the rename");
    // This hook is a countdown. With the folder sync still failing, the one refused unlink is the
    // one that would take the record back.
    b.run.hooks.recordUnlinkFailures = 1;
    auto stuck = b.write(m);
    // The kind differs from notWritten because the record is still in place, and the text carries
    // both errors: 5 is EIO from the sync, 1 is EPERM from the unlink.
    EXPECT_EQ(stuck, (RecordWrite{RecordWrite::Kind::stuck,
                                  "the folder " + b.folder->path() + " could not be synced after its record (errno 5) and "
                                  "the record " + b.record().string() + " could not be removed (errno 1)"}));
    EXPECT_TRUE(fs::exists(b.record()));
    // Zero shows that the removal was really tried and used up the rehearsed failure.
    EXPECT_EQ(b.run.hooks.recordUnlinkFailures, 0);

    Report report(std::nullopt, "shim");
    // EINVAL is handled unlike EIO: the write stands and the report gets one line about the sync.
    // The record left by the stuck write is still there, so this write also replaces an existing
    // one.
    b.run.hooks.folderSyncErrno = EINVAL;
    EXPECT_EQ(b.write(m, &report).kind, RecordWrite::Kind::written);
    EXPECT_EQ(report.lines(), std::vector<std::string>{"the folder " + b.folder->path() +
                                                        " could not be synced after its record (errno 22); the rename "
                                                        "already published it"});
    EXPECT_EQ(b.read().kind, MarkerRead::Kind::complete);

    // A settle step that refuses names the temporary file and leaves nothing.
    fs::remove(b.record());
    b.run.hooks.folderSyncErrno.reset();
    // A folder of mode 0775 calls for a 640 record, but a file created under umask 077 gets no
    // group bits. The mode must then be set explicitly, which is the step this hook refuses.
    b.run.hooks.fchmodFails = true;
    ::chmod(b.scratch.path().c_str(), 0775);
    b.reopen();
    Report refused(std::nullopt, "shim");
    ::umask(077);
    auto w = b.write(m, &refused);
    ::umask(022);
    expectNothing(w, "the mode cannot be set");
    ASSERT_EQ(refused.lines().size(), 1u);
    // A prefix match, since the test does not know how the temporary file's name ends.
    EXPECT_EQ(refused.lines()[0].rfind("the record's temporary file " + b.folder->path() + "/.T.app.qxu-record.tmp.", 0), 0u)
        << refused.lines()[0];
    EXPECT_NE(refused.lines()[0].find("; no record is written"), std::string::npos);
}

TEST(SwapRecord, ModeFollowsTheFolderWhateverTheUmask) {
    // The two masks are the extremes: 0 strips nothing and 077 strips all group and other bits. A
    // mode left to the umask would come out wrong for at least one folder.
    for (mode_t mask : {mode_t(0), mode_t(077)})
        for (unsigned folderMode : {0755u, 0775u}) {
            Beside b;
            ::chmod(b.scratch.path().c_str(), folderMode);
            b.reopen();
            std::string seen;
            // Looks at the file while it still has its temporary name, so the mode must be right
            // before the rename and not be corrected after it.
            b.run.hooks.recordTempMade = [&](const std::string& path) { seen = modeAndGroup(path); };
            // The umask belongs to the whole process. It is put back straight after the write,
            // before an assertion can leave the test early.
            const mode_t old = ::umask(mask);
            auto w = b.write(b.swap());
            ::umask(old);
            ASSERT_EQ(w.kind, RecordWrite::Kind::written);
            const std::string want = folderMode == 0775u ? "640" : "600";
            // The message prints both values in decimal: umask 077 appears as 63, folder mode 0755
            // as 493 and 0775 as 509.
            EXPECT_EQ(seen.substr(0, 3), want) << "temporary file, umask " << mask << " folder " << folderMode;
            EXPECT_EQ(modeAndGroup(b.record()).substr(0, 3), want) << "record, umask " << mask;
        }
}

TEST(SwapRecord, AWriteCutOffLeavesItsTemporaryFileUntilItIsAnHourOld) {
    Beside b;
    const Marker m = b.swap();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so no cleanup code runs in the child and the temporary file
        // stays. Were the hook never called, the child would exit with 3 and the signal check
        // below would fail.
        b.run.hooks.recordTempMade = [](const std::string&) { ::raise(SIGKILL); };
        b.write(m);
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    auto left = b.temps();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(fs::exists(b.record()));
    writeFile(b.scratch / ".T.app.qxu-record.tmp.ABCDEF", "another run's write");
    writeFile(b.scratch / ".U.app.qxu-record.tmp.OLD", "another install folder's");

    sweepRecordTemps(*b.folder, {"T.app"}, 3600);
    // The two are the killed child's file and the ABCDEF one; temps() does not count the U.app
    // file.
    EXPECT_EQ(b.temps().size(), 2u) << "young files stay";
    auto age = [](const std::string& path, long seconds) {
        // Sets access and modification time alike, and acts on a link itself and not on its
        // target.
        struct timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    age(left[0], 3600);
    // Well past the limit, so its survival below can only come from the name filter and not from
    // its age.
    age((b.scratch / ".U.app.qxu-record.tmp.OLD").string(), 7200);
    sweepRecordTemps(*b.folder, {"T.app"}, 3600);
    EXPECT_EQ(b.temps().size(), 2u) << "exactly an hour old is not older than an hour";
    age(left[0], 3601);
    sweepRecordTemps(*b.folder, {"T.app"}, 3600);
    EXPECT_EQ(b.temps(), std::vector<std::string>{(b.scratch / ".T.app.qxu-record.tmp.ABCDEF").string()})
        << "a second sweep of the same folder lists it again";
    EXPECT_TRUE(fs::exists(b.scratch / ".U.app.qxu-record.tmp.OLD")) << "only the names asked for";
}

TEST(SwapRecord, ALeftRecordIsSettledByTheIdentitiesAtItsNames) {
    const std::string kept = ", to be settled by hand";
    // want runs after the record has been resolved, so it can quote the identities found at the
    // names by then. stays means the record is kept in doubt; otherwise it is settled and removed.
    struct Case {
        const char* what;
        std::function<void(Beside&)> act;  // after the record is written
        std::function<std::string(Beside&)> want;
        bool stays;
    };
    auto path = [](Beside& b) { return b.folder->path(); };
    // Say the record holds A for T.app and B for the incoming copy. Finding B and A means the swap
    // landed. Finding A still at T.app, with B in place or gone, means nothing moved. A new C at
    // T.app, or both names empty, fits neither, so the record stays.
    std::vector<Case> cases = {
        {"traded identities",
         [](Beside& b) { ASSERT_EQ(b.folder->move(".T.app.incoming", "T.app", Folder::Move::exchange).first, 0); },
         [&](Beside& b) {
             return "an earlier swap at " + path(b) + "/T.app had landed before its helper could report; its record is cleared";
         },
         false},
        {"unchanged", [](Beside&) {},
         [&](Beside& b) { return "an earlier swap at " + path(b) + "/T.app never moved anything; its record is cleared"; },
         false},
        {"incoming gone", [](Beside& b) { fs::remove(b.scratch / ".T.app.incoming"); },
         [&](Beside& b) { return "an earlier swap at " + path(b) + "/T.app never moved anything; its record is cleared"; },
         false},
        {"replaced",
         [](Beside& b) {
             // The old bundle is renamed, not deleted. Its identity stays in use, so the new
             // directory cannot be given the same one and pass for it.
             fs::rename(b.scratch / "T.app", b.scratch / "T.old");
             fs::create_directory(b.scratch / "T.app");
         },
         [&](Beside& b) {
             return "an earlier swap of .T.app.incoming and T.app in " + path(b) + " (intent) is in doubt: T.app is now " +
                    b.folder->idOf("T.app")->description() + " and .T.app.incoming is " +
                    b.folder->idOf(".T.app.incoming")->description() + "; record " + b.record().string() + kept;
         },
         true},
        {"both gone",
         [](Beside& b) {
             fs::remove(b.scratch / "T.app");
             fs::remove(b.scratch / ".T.app.incoming");
         },
         [&](Beside& b) {
             return "an earlier swap of .T.app.incoming and T.app in " + path(b) +
                    " (intent) is in doubt: T.app is now missing and .T.app.incoming is missing; record " +
                    b.record().string() + kept;
         },
         true},
    };
    for (auto& c : cases) {
        Beside b;
        ASSERT_EQ(b.write(b.swap()).kind, RecordWrite::Kind::written);
        c.act(b);
        // Hashed after the act, so the comparison covers resolve alone.
        const std::string before = fileSha(b.record());
        auto state = b.resolve();
        EXPECT_EQ(state.text, c.want(b)) << c.what;
        EXPECT_EQ(state.kind, c.stays ? MarkerState::Kind::doubt : MarkerState::Kind::resolved) << c.what;
        EXPECT_EQ(fs::exists(b.record()), c.stays) << c.what;
        if (c.stays) {
            EXPECT_EQ(fileSha(b.record()), before) << c.what;
        }
    }

    // A move onto a missing name that landed, and a restore that never moved.
    {
        Beside b;
        // The destination has to be empty for a move, which matches the std::nullopt identity in
        // the marker below.
        fs::remove(b.scratch / "T.app");
        Marker move{"move", b.folder->path(), "T.app", ".T.app.incoming", std::nullopt, b.folder->idOf(".T.app.incoming")};
        ASSERT_EQ(b.write(move).kind, RecordWrite::Kind::written);
        // The test does the rename itself, leaving the state of a helper that stopped after moving
        // but before clearing its record.
        fs::rename(b.scratch / ".T.app.incoming", b.scratch / "T.app");
        EXPECT_EQ(b.resolve().text, "an earlier move at " + b.folder->path() +
                                        "/T.app had landed before its helper could report; its record is cleared");
        fs::rename(b.scratch / "T.app", b.scratch / "T.app.old");
        // Nothing carries this restore out: T.app is still missing and T.app.old still has the
        // recorded identity, which reads as never moved.
        Marker restore{"restore", b.folder->path(), "T.app", "T.app.old", std::nullopt, b.folder->idOf("T.app.old")};
        ASSERT_EQ(b.write(restore).kind, RecordWrite::Kind::written);
        EXPECT_EQ(b.resolve().text,
                  "an earlier restore at " + b.folder->path() + "/T.app never moved anything; its record is cleared");
        // Resolving again is harmless: with no record at the name, the result is a default
        // MarkerState.
        EXPECT_EQ(b.resolve(), MarkerState{}) << "no record left";
    }
}

TEST(SwapRecord, RecordsThatCannotBeSettledStayWithTheirReason) {
    const std::string byHand = "; it is kept, to be settled by hand";
    {  // The bundle named twice, and another bundle as destination.
        Beside b;
        Marker twice = b.swap();
        // Only the name changes; the recorded identities are still those of two different bundles.
        // The refusal therefore rests on the names.
        twice.other = "T.app";
        ASSERT_EQ(b.write(twice).kind, RecordWrite::Kind::written);
        EXPECT_EQ(b.resolve().text, "the record " + b.record().string() + " beside T.app names T.app and T.app" + byHand);
        Marker elsewhere = b.swap();
        elsewhere.dest = "U.app";
        // Writes over the record kept by the step before, so no removal is needed between the two.
        ASSERT_EQ(b.write(elsewhere).kind, RecordWrite::Kind::written);
        EXPECT_EQ(b.resolve().text,
                  "the record " + b.record().string() + " beside T.app names U.app and .T.app.incoming" + byHand);
        EXPECT_TRUE(fs::exists(b.record()));
    }
    {  // A link at the record's name is never followed; a FIFO never waited on.
        Beside b;
        // The target is readable, valid JSON. If the link were followed, the text would complain
        // of a missing field and not give errno 40, which is ELOOP.
        writeFile(b.scratch / "target", "{}");
        fs::create_symlink(b.scratch / "target", b.record());
        EXPECT_EQ(b.resolve().text, "the record " + b.record().string() + " of an earlier move at " + b.folder->path() +
                                        "/T.app cannot be read (errno 40: " + std::strerror(ELOOP) + ")" + byHand);
        fs::remove(b.record());
        // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test
        // here.
        ASSERT_EQ(::mkfifo(b.record().c_str(), 0600), 0);
        EXPECT_EQ(b.resolve().text, "the record " + b.record().string() + " of an earlier move at " + b.folder->path() +
                                        "/T.app is malformed (it is not a regular file)" + byHand);
    }
    {  // A folder renamed since its record was written is settled by identity.
        Beside b;
        ASSERT_EQ(b.write(b.swap()).kind, RecordWrite::Kind::written);
        const std::string old = b.folder->path();
        fs::create_directory(b.scratch / "moved");
        // A rename within one file system keeps a directory's identity, so the record still
        // matches both bundles in the new folder although the path it holds is the old one.
        fs::rename(b.scratch / "T.app", b.scratch / "moved/T.app");
        fs::rename(b.scratch / ".T.app.incoming", b.scratch / "moved/.T.app.incoming");
        fs::rename(b.record(), b.scratch / "moved/.T.app.qxu-record");
        auto moved = Folder::open((b.scratch / "moved").string());
        EXPECT_EQ(resolveMarker(b.run, *moved, "T.app").text,
                  "an earlier swap at " + moved->path() + "/T.app never moved anything; its record is cleared (it was "
                  "written when this folder was " + old + ")");
    }
    {  // Settled but not removable: this account's, and another account's.
        Beside b;
        ASSERT_EQ(b.write(b.swap()).kind, RecordWrite::Kind::written);
        b.run.hooks.recordUnlinkFailures = 1;
        EXPECT_EQ(b.resolve(), (MarkerState{MarkerState::Kind::doubt,
                                            "the record " + b.record().string() +
                                                " of an earlier swap is settled but could not be removed; it is kept"}));
        // The resolve above used up the single failure, so it must be set again for the second
        // one.
        b.run.hooks.recordUnlinkFailures = 1;
        // Makes the record look like another account's, so this branch can be tested without root.
        b.run.hooks.recordOwner = kOtherUid;
        EXPECT_EQ(b.resolve().text, "the record " + b.record().string() +
                                        " of an earlier swap is settled, but it belongs to the account " +
                                        LockRoot::accountName(kOtherUid) +
                                        " and this account cannot remove it; removing the file settles it");
        EXPECT_TRUE(fs::exists(b.record()));
    }
}

TEST(SwapRecord, AnotherAccountsPrivateRecordCannotBeRead) {
    if (!canActAsOthers()) GTEST_SKIP() << "needs root to act as another account";
    Beside b;
    ASSERT_EQ(b.write(b.swap()).kind, RecordWrite::Kind::written);
    ASSERT_EQ(modeAndGroup(b.record()).substr(0, 3), "600");
    const std::string folder = b.scratch.path().string();
    // The child's text is handed back as a string, so the comparison happens in this process,
    // under the account that wrote the record.
    std::string seen = inChild(
        [&] {
            // Opens its own Folder and does not reuse the parent's, so access is checked as the
            // other account from the first step.
            auto f = Folder::open(folder);
            // A text of its own, so that a folder the account cannot open is not mistaken for an
            // unreadable record.
            if (!f) return std::string("no folder");
            SwapRun run = recordRun();
            return resolveMarker(run, *f, "T.app").text;
        },
        kOtherUid, {kGroupB});
    EXPECT_EQ(seen, "the record " + b.record().string() + " of an earlier move at " + folder + "/T.app cannot be read (errno 13: " +
                        std::strerror(EACCES) + "); it is kept, to be settled by hand");
    EXPECT_TRUE(fs::exists(b.record()));
}
