// The resume store on a manual clock and a throwaway support folder.
#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "QuickPlayerCore/QuickResumeStore.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects log lines while alive.
struct LogLines {
    std::vector<std::string> lines;
    // Taken by the sink and by snapshot(), so a line logged on another thread cannot grow the
    // vector while it is being copied.
    std::mutex lock;
    LogLines() {
        // The lambda captures nothing and gets the object back through the void pointer, so the
        // object must stay at this address while the sink is set.
        Log::setSink([](std::string_view line, void* self) {
            auto* me = static_cast<LogLines*>(self);
            std::lock_guard guard(me->lock);
            me->lines.emplace_back(line);
        }, this);
    }
    ~LogLines() { Log::setSink(nullptr, nullptr); }
    std::vector<std::string> snapshot() {
        std::lock_guard guard(lock);
        return lines;
    }
};

struct Fixture {
    // Members are initialised in declaration order, and file is built from folder, so folder has
    // to stay first.
    fs::path folder = test::freshFolder("resume");
    fs::path file = folder / "support" / "quick-resume.json";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000.0, 1000.0);

    std::unique_ptr<QuickResumeStore> open() { return std::make_unique<QuickResumeStore>(file, clock); }
    // The deadline is on the real steady clock, so moving the manual clock has no effect on it.
    // Settling does not force a save: a record held back by the one-minute limit is still absent
    // from the file afterwards.
    void settle(QuickResumeStore& store) { store.flush(std::chrono::steady_clock::now() + 30s); }
    std::optional<json::Value> written() {
        auto bytes = AtomicFile::read(file);
        return bytes ? json::parse(*bytes) : std::nullopt;
    }
    void writeFile(const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << bytes;
    }
};

// Position 20 passes and 19 does not. In an hour the far limit lies between 3400 (200 s left) and
// 3430 (170 s left), yet 25 of 46 resumes with 21 s left, so the refused tail is no fixed number
// of seconds. A duration of zero is refused too.
TEST(QuickResumeStore, WhichPointsResume) {
    struct Case { double position, duration; bool resumes; };
    for (const Case& c : {Case{19, 3600, false}, Case{20, 3600, true}, Case{3590, 3600, false},
                          Case{3430, 3600, false}, Case{3400, 3600, true}, Case{25, 0, false}, Case{25, 46, true},
                          Case{25, 45, false}}) {
        EXPECT_EQ(QuickResumeStore::resumable(c.position, c.duration), c.resumes) << c.position << "/" << c.duration;
    }
}

TEST(QuickResumeStore, LookupKnowsAFileByPathSizeAndTime) {
    Fixture f;
    fs::path media = f.folder / "film.mkv";
    std::ofstream(media) << std::string(1234, 'x');
    // The file is closed by now, so its last write cannot move the time set here. The extra 700 ms
    // must be cut off, not rounded: 1600000000.7 still gives 1600000000 in the identity.
    fs::last_write_time(media, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1'600'000'000}}) + 700ms);
    auto store = f.open();
    auto found = store->lookup(media);
    ASSERT_TRUE(found.identity);
    EXPECT_EQ(*found.identity, media.string() + "|1234|1600000000");
    EXPECT_FALSE(found.position);
    store->record(*found.identity, 754.25, 3600, false);
    EXPECT_EQ(store->lookup(media).position, 754.25);
    store->record(*found.identity, 10, 3600, false);  // too early to be worth resuming; the entry stays
    EXPECT_EQ(store->lookup(media).identity, found.identity);
    EXPECT_FALSE(store->lookup(media).position);
    EXPECT_EQ(store->count(), 1u);
    // Editing the file changes its identity.
    std::ofstream(media, std::ios::app) << "more";
    EXPECT_NE(store->lookup(media).identity, found.identity);
    EXPECT_EQ(store->lookup(f.folder / "missing.mkv").identity, std::nullopt);
}

TEST(QuickResumeStore, SavesAtMostOnceAMinuteUnlessForced) {
    Fixture f;
    auto store = f.open();
    store->record("/a.mkv|1|2", 100, 3600, false);  // the first after opening saves
    f.settle(*store);
    auto first = f.written();
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["/a.mkv|1|2"]["position"], 100);
    // "updated" counts from 2001.
    EXPECT_DOUBLE_EQ((*first)["/a.mkv|1|2"]["updated"].get<double>(), 1'700'000'000.0 - 978'307'200.0);

    f.clock->advance(30);
    store->record("/a.mkv|1|2", 130, 3600, false);
    f.settle(*store);
    EXPECT_EQ((*f.written())["/a.mkv|1|2"]["position"], 100);  // not yet
    store->saveIfUnsaved();
    f.settle(*store);
    EXPECT_EQ((*f.written())["/a.mkv|1|2"]["position"], 130);
    fs::remove(f.file);
    store->saveIfUnsaved();  // nothing changed since
    f.settle(*store);
    EXPECT_FALSE(fs::exists(f.file));

    f.clock->advance(60.5);  // after the last save
    store->record("/a.mkv|1|2", 160, 3600, false);
    f.settle(*store);
    ASSERT_TRUE(f.written());
    EXPECT_EQ((*f.written())["/a.mkv|1|2"]["position"], 160);
    // No time has passed since the save of 160, so just the force flag lets this one through.
    store->record("/a.mkv|1|2", 170, 3600, true);  // forced
    f.settle(*store);
    EXPECT_EQ((*f.written())["/a.mkv|1|2"]["position"], 170);
}

TEST(QuickResumeStore, IgnoresWhatItCannotKeep) {
    Fixture f;
    auto store = f.open();
    // Forcing does not help: JSON has no spelling for infinity or NaN, so neither a bad position
    // nor a bad duration may enter the store.
    store->record("/a.mkv|1|2", INFINITY, 3600, true);
    store->record("/a.mkv|1|2", 100, std::nan(""), true);
    // A Latin-1 path can go into no JSON name: no identity, nothing recorded.
    store->record("/caf\xe9.mkv|1|2", 100, 3600, true);
    EXPECT_EQ(store->count(), 0u);
    fs::path latin1 = f.folder / "caf\xe9.mkv";
    std::ofstream(latin1) << "x";
    // Without this check the test could pass for the wrong reason, since a missing file has no
    // identity either.
    ASSERT_TRUE(fs::exists(latin1));
    EXPECT_FALSE(store->lookup(latin1).identity);
    // Later saves still work.
    store->record("/b.mkv|1|2", 100, 3600, true);
    f.settle(*store);
    ASSERT_TRUE(f.written());
    EXPECT_EQ(f.written()->size(), 1u);
}

TEST(QuickResumeStore, FinishedForgetsAndSavesOnlyWhenThereWasAnEntry) {
    Fixture f;
    auto store = f.open();
    store->record("/a.mkv|1|2", 100, 3600, true);
    f.settle(*store);
    fs::remove(f.file);
    // Neither an unknown identity nor an empty one may cause a write; the file removed above would
    // come back.
    store->finished("/other|1|2");
    store->finished(std::nullopt);
    f.settle(*store);
    EXPECT_FALSE(fs::exists(f.file));
    // The clock has not moved since the forced save, so forgetting an entry is not held to the
    // one-minute limit. Dropping the last entry leaves an empty object in the file, not a missing
    // file.
    store->finished("/a.mkv|1|2");
    f.settle(*store);
    ASSERT_TRUE(f.written());
    EXPECT_TRUE(f.written()->empty());
    EXPECT_EQ(store->count(), 0u);
}

TEST(QuickResumeStore, KeepsTheNewest300AndReopens) {
    Fixture f;
    auto store = f.open();
    for (int i = 0; i < 301; ++i) {
        // One second apart, so each entry has its own time and film 0 is plainly the oldest when
        // one of the 301 has to go.
        f.clock->advance(1);
        store->record("/film/" + std::to_string(i) + ".mkv|1|2", 100 + i, 3600, false);
    }
    // record() has let the count pass the limit; the surplus entry goes with the save below.
    EXPECT_EQ(store->count(), 301u);
    store->saveIfUnsaved();
    f.settle(*store);
    EXPECT_EQ(store->count(), 300u);
    auto doc = f.written();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size(), 300u);
    EXPECT_FALSE(doc->contains("/film/0.mkv|1|2"));
    EXPECT_TRUE(doc->contains("/film/300.mkv|1|2"));
    // Slashes are written escaped; the next opening reads them back.
    EXPECT_NE(AtomicFile::read(f.file)->find("\\/film\\/300.mkv"), std::string::npos);
    store.reset();
    auto reopened = f.open();
    EXPECT_EQ(reopened->count(), 300u);
}

TEST(QuickResumeStore, WritesTheSameTextAsTheJsonWriter) {
    // Files written before read the same and compare byte for byte: names in
    // byte order, "/" escaped, control characters as escapes, numbers spelled
    // by the JSON writer.
    Fixture f;
    auto store = f.open();
    f.clock->advance(0.123456);
    store->record("/films/\"quoted\" \\ tab\there\x01/caf\xc3\xa9.mkv|1|2", 754.25, 3600, false);
    store->record("/a.mkv|1|2", 100, 5400.5, false);
    // Forced, so all three entries reach the file without a minute passing. In byte order the
    // names run /a, /films, Z, as / is 0x2F and Z is 0x5A; sorting them escaped would put Z first,
    // the backslash being 0x5C.
    store->record("Z|0|0", 1e-7, 1e21, true);
    f.settle(*store);
    auto bytes = AtomicFile::read(f.file);
    ASSERT_TRUE(bytes);
    auto doc = json::parse(*bytes);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->size(), 3u);
    EXPECT_EQ(*bytes, json::write(*doc, {.escapeSlash = true}));
    EXPECT_EQ((*doc)["/films/\"quoted\" \\ tab\there\x01/caf\xc3\xa9.mkv|1|2"]["position"], 754.25);
    EXPECT_NE(bytes->find(R"("\/a.mkv|1|2":{"duration":5400.5,"position":100.0,"updated":)"), std::string::npos) << *bytes;
}

TEST(QuickResumeStore, OpensBothSlashFormsAndCreatesTheFolder) {
    Fixture f;
    f.writeFile(R"({"\/a.mkv|1|2":{"position":40,"duration":3600,"updated":700000000.5},)"
                R"("/b.mkv|1|2":{"position":50.25,"duration":3600,"updated":700000001}})");
    auto store = f.open();
    EXPECT_EQ(store->count(), 2u);
    store->finished("/a.mkv|1|2");
    f.settle(*store);
    auto doc = f.written();
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["/b.mkv|1|2"]["position"], 50.25);
    // An entry that was only loaded keeps its own time; saving does not stamp it with the clock's.
    EXPECT_DOUBLE_EQ((*doc)["/b.mkv|1|2"]["updated"].get<double>(), 700000001);

    Fixture fresh;  // no support folder yet
    auto first = fresh.open();
    first->record("/a.mkv|1|2", 100, 3600, false);
    fresh.settle(*first);
    EXPECT_TRUE(fresh.written());
}

// One bad entry refuses the whole file: a text for a time, a missing time, broken JSON and a
// top-level array are treated alike, and the store starts empty.
TEST(QuickResumeStore, AnUndecodableFileIsSetAsideNotOverwritten) {
    for (const std::string& bytes : {std::string(R"({"/a|1|2":{"position":40,"duration":3600,"updated":"yesterday"}})"),
                                    std::string("{not json"), std::string("[1,2]"),
                                    std::string(R"({"/a|1|2":{"position":40,"duration":3600}})")}) {
        Fixture f;
        f.writeFile(bytes);
        // In place before the store opens, because the line is logged during opening.
        LogLines log;
        auto store = f.open();
        EXPECT_EQ(store->count(), 0u) << bytes;
        fs::path aside = f.file.parent_path() / "refused-quick-resume.json";
        ASSERT_TRUE(fs::exists(aside)) << bytes;
        EXPECT_EQ(*AtomicFile::read(aside), bytes);
        auto lines = log.snapshot();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Orlen quick player: resume points unreadable; set aside as refused-quick-resume.json");
        store->record("/b|1|2", 100, 3600, false);
        f.settle(*store);
        EXPECT_EQ(f.written()->size(), 1u);
        EXPECT_EQ(*AtomicFile::read(aside), bytes);
    }
}

TEST(QuickResumeStore, AFailedWriteLogsAndStaysUnsaved) {
    Fixture f;
    // A plain file under the folder's name blocks the save even for a user whom permissions would
    // not stop.
    std::ofstream(f.folder / "support") << "a file where the folder should be";
    LogLines log;
    auto store = f.open();
    store->record("/a.mkv|1|2", 100, 3600, false);
    f.settle(*store);
    auto lines = log.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Orlen quick player: resume points not written: ", 0), 0u) << lines[0];
    // Still unsaved: the next chance tries again, and succeeds once the way is clear.
    fs::remove(f.folder / "support");
    // The clock stands still, so the retry does not wait for the minute, and the position comes
    // from memory.
    store->saveIfUnsaved();
    f.settle(*store);
    ASSERT_TRUE(f.written());
    EXPECT_EQ((*f.written())["/a.mkv|1|2"]["position"], 100);
}

}  // namespace
}  // namespace orlen
