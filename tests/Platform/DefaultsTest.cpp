/*
 * Checks a keyed JSON preference store through its calls and through the bytes it leaves in a
 * fresh folder. The first tests drive a single Defaults: threads, typed reads, observers, memory
 * mode, a file that does not parse and a killed writer. The shield tests go through ShieldedStore,
 * whose store takes writes into memory while its file keeps the old text. The last tests use
 * PreferenceStores, which hands out one Defaults per domain and routes domain-wide writes by name.
 * Saving runs on the store's own queue, so a file changed by set is read only after synchronize or
 * once the store is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <csignal>
#include <functional>
#include <future>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Core/Json.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/SerialQueue.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

TEST(Defaults, ManyThreadsWriteThenReadBackFromANewInstance) {
    fs::path folder = test::freshFolder("defaults-threads");
    {
        // The inner scope ends this store before the next one opens, so what is read back can only
        // come from the file.
        Defaults d("com.example.threads", folder, Defaults::Mode::File);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&d, t] {
                // Each thread has a key of its own, so its last write is certain to be 999; with
                // one shared key the winner would depend on scheduling.
                for (int i = 0; i < 1000; ++i) d.set("k" + std::to_string(t), i);
                d.set("done" + std::to_string(t), true);
            });
        }
        // Joining first means that no set can still arrive after synchronize.
        for (auto& th : threads) th.join();
        d.synchronize();
    }
    Defaults again("com.example.threads", folder, Defaults::Mode::File);
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(again.integer("k" + std::to_string(t)), 999);
        EXPECT_EQ(again.boolean("done" + std::to_string(t)), true);
    }
}

TEST(Defaults, TypedReadsTreatAnotherTypeAsAbsentAndFallBackToRegistration) {
    Defaults d("com.example.types", test::freshFolder("defaults-types"), Defaults::Mode::File);
    d.registerDefaults({{"orlen.flag", true}, {"orlen.count", 3}});
    EXPECT_EQ(d.boolean("orlen.flag"), true);  // registration value
    d.set("orlen.flag", "yes");
    // The stored string still hides the registered true: a typed read of the wrong type gives
    // nothing and does not fall through to the registration.
    EXPECT_EQ(d.boolean("orlen.flag"), std::nullopt);  // a string is no Boolean
    EXPECT_EQ(d.string("orlen.flag"), "yes");
    d.set("orlen.count", 1.5);
    EXPECT_EQ(d.integer("orlen.count"), std::nullopt);  // strict integers
    EXPECT_EQ(d.number("orlen.count"), 1.5);
    d.remove("orlen.count");
    // With the stored 1.5 removed, the registered 3 shows again, while has counts only stored
    // values and so answers false.
    EXPECT_EQ(d.integer("orlen.count"), 3);
    EXPECT_FALSE(d.has("orlen.count"));
}

TEST(Defaults, ObserversSeeEveryWriterAndRunOutsideTheLock) {
    // Nothing here waits, so the exact list below also requires that observers have run by the
    // time set or remove returns.
    Defaults d("com.example.observe", test::freshFolder("defaults-observe"), Defaults::Mode::Memory);
    std::vector<std::string> seen;
    auto one = d.observe("orlen.a", [&](const std::string& key, const std::optional<Defaults::Value>& v) {
        // Reading the store from inside an observer must not deadlock.
        seen.push_back(key + "=" + (v ? v->dump() : "nil") + "/" + d.value(key).value_or("x").dump());
    });
    // An empty key observes every key of the store.
    auto all = d.observe("", [&](const std::string& key, const auto&) { seen.push_back("any:" + key); });
    d.set("orlen.a", 1);
    d.set("orlen.b", 2);
    d.remove("orlen.a");
    d.remove("orlen.a");  // nothing to remove: no announcement
    // Dropping the token ends that observation, so the later write of 5 reaches only the observer
    // of all keys.
    one.reset();
    d.set("orlen.a", 5);
    // For one change, the observer registered first is told first. After the removal the callback
    // gets no value and its own read falls back to "x", which dumps with its quotes.
    EXPECT_EQ(seen, (std::vector<std::string>{"orlen.a=1/1", "any:orlen.a", "any:orlen.b", "orlen.a=nil/\"x\"",
                                              "any:orlen.a", "any:orlen.a"}));
}

TEST(Defaults, MemoryModeReadsTheFileButNeverWritesIt) {
    fs::path folder = test::freshFolder("defaults-memory");
    // AtomicFile::write returns something that is false on success, hence the inverted check.
    ASSERT_FALSE(AtomicFile::write(folder / "com.example.mem.json", R"({"orlen.kept": "real"})"));
    auto before = fs::last_write_time(folder / "com.example.mem.json");
    {
        Defaults d("com.example.mem", folder, Defaults::Mode::Memory);
        EXPECT_EQ(d.string("orlen.kept"), "real");
        d.set("orlen.kept", "test");
        d.set("orlen.new", 1);
        d.synchronize();
        EXPECT_EQ(d.string("orlen.kept"), "test");
    }
    // The time shows a rewrite even with equal bytes, the text shows a changed one, and the count
    // of one entry shows that no side file was left in the folder.
    EXPECT_EQ(fs::last_write_time(folder / "com.example.mem.json"), before);
    EXPECT_EQ(*AtomicFile::read(folder / "com.example.mem.json"), R"({"orlen.kept": "real"})");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(Defaults, AnUnreadableFileIsSetAsideNotOverwritten) {
    fs::path folder = test::freshFolder("defaults-bad");
    ASSERT_FALSE(AtomicFile::write(folder / "com.example.bad.json", "{not json"));
    {
        Defaults d("com.example.bad", folder, Defaults::Mode::File);
        // A file that does not parse leaves the store usable and empty.
        EXPECT_FALSE(d.value("anything"));
        // There is no synchronize here: leaving the block must be enough to get this write to
        // disk.
        d.set("orlen.x", 1);
    }
    // The old bytes live on under a prefixed name, which frees the store's own name for the new
    // document.
    EXPECT_EQ(*AtomicFile::read(folder / "refused-com.example.bad.json"), "{not json");
    auto saved = json::parse(*AtomicFile::read(folder / "com.example.bad.json"));
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["orlen.x"], 1);
}

TEST(Defaults, AKilledWriterLeavesTheOldOrTheNewFileNeverAPartialOne) {
    fs::path folder = test::freshFolder("defaults-kill");
    fs::path file = folder / "com.example.kill.json";
    // The rounds share one file, so from the second round on the writer replaces a document that
    // an earlier, killed writer left.
    for (int round = 0; round < 20; ++round) {
        // The writer tells through a pipe after each completed write; it is
        // killed once it has told a round-dependent number of them, so the
        // kill lands at different points of a later write.
        int told[2];
        ASSERT_EQ(pipe(told), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(told[0]);
            fcntl(told[1], F_SETFL, O_NONBLOCK);  // never held up by a full pipe
            Defaults d("com.example.kill", folder, Defaults::Mode::File);
            // The payload makes each save longer, which gives the kill more of a write to land in.
            std::string big(20000, 'x');
            // The loop has no exit, so the child leaves only by SIGKILL and never runs on into the
            // parent's checks below.
            for (int i = 0;; ++i) {
                d.set("orlen.counter", i);
                d.set("orlen.payload", big + std::to_string(i));
                d.synchronize();  // saving runs on the store's own queue: told only once on disk
                char one = 1;
                [[maybe_unused]] auto n = write(told[1], &one, 1);
            }
        }
        // The parent must close its copy of the writing end, or its read would never see the end
        // of the pipe if the child died early.
        close(told[1]);
        // Rounds 0 to 4 wait for 1 to 5 completed writes, and round 5 starts again at 1.
        const int writes = 1 + round % 5;
        int heard = 0;
        while (heard < writes) {
            pollfd fd{told[0], POLLIN, 0};
            // A timeout or an error only leaves the loop, so the child is still killed and reaped
            // before the count is asserted.
            if (poll(&fd, 1, 60'000) <= 0) break;
            char buffer[8];
            // Reading no more than is still owed keeps heard from passing writes: with 3 wanted
            // and 1 heard, at most 2 bytes are taken.
            auto n = read(told[0], buffer, std::min<size_t>(sizeof buffer, writes - heard));
            if (n <= 0) break;
            heard += static_cast<int>(n);
        }
        kill(pid, SIGKILL);
        // Waiting for the child makes sure it is gone before its file is read.
        waitpid(pid, nullptr, 0);
        close(told[0]);
        ASSERT_EQ(heard, writes) << "round " << round << ": the writer never finished a write";
        if (auto bytes = AtomicFile::read(file)) {
            auto doc = json::parse(*bytes);
            ASSERT_TRUE(doc && doc->is_object()) << "round " << round << " left a damaged file";
        }
    }
    // Temporary files of killed writers are never mistaken for the store.
    Defaults d("com.example.kill", folder, Defaults::Mode::File);
    EXPECT_TRUE(d.integer("orlen.counter").has_value());
}

// --- The shield: a store whose writes stay in memory -----------------------

namespace {

// A shielded store among the stores of a fresh folder, which post on a
// notification center of their own.
struct ShieldedStore {
    fs::path folder = test::freshFolder("shielded");
    std::string domain;
    NotificationCenter notices;
    // Members are initialised in the order they are declared, so folder and notices must stay
    // above stores, which is built from both.
    PreferenceStores stores{folder, Defaults::Mode::File, notices};
    // Points at a store that belongs to stores, so it must not outlive this struct.
    Defaults* store = nullptr;
    explicit ShieldedStore(const std::string& name, const std::string& fileText = R"({"saved": "old"})")
        : domain(name) {
        // The file has to be there before the suite is opened, since the tests expect its saved
        // values to be readable.
        EXPECT_FALSE(AtomicFile::write(folder / (name + ".json"), fileText));
        store = &stores.suite(name);
        EXPECT_TRUE(store->shield(name));
    }
    // The marker tells a missing file from an empty one when a comparison fails.
    std::string fileText() const { return AtomicFile::read(folder / (domain + ".json")).value_or("<missing>"); }
};

}  // namespace

TEST(DefaultsShield, KeptWritesAndRemovalsReadBackWhileTheFileStaysAsItWas) {
    ShieldedStore s("com.example.shield.edges", R"({"saved": "old", "withDefault": "saved", "flag": true})");
    Defaults& d = *s.store;
    d.registerDefaults({{"withDefault", "registered"}});
    // The cases run in order on one store and build on each other: saved is first overwritten and
    // later removed by null, and flag must be removed before writing it again can take it back.
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* key;
        std::optional<Defaults::Value> reads;
    } cases[] = {
        {"a kept value hides the file's", [&] { d.set("saved", "new"); }, "saved", Defaults::Value("new")},
        {"a removal with a registered default reads it", [&] { d.remove("withDefault"); }, "withDefault",
         Defaults::Value("registered")},
        {"a removal with none reads nothing though the file holds a value", [&] { d.remove("flag"); }, "flag",
         std::nullopt},
        {"setting null removes", [&] { d.set("saved", nullptr); }, "saved", std::nullopt},
        {"writing a removed key again takes it back", [&] { d.set("flag", false); }, "flag", Defaults::Value(false)},
    };
    for (auto& c : cases) {
        c.act();
        EXPECT_EQ(d.value(c.key), c.reads) << c.what;
    }
    EXPECT_FALSE(d.has("saved"));
    EXPECT_EQ(d.boolOr("saved", false), false);
    // The full listing follows the same layers as single reads: the removal hides the file's
    // saved, and withDefault, removed as well, shows its registered value.
    auto whole = d.dictionaryRepresentation();
    EXPECT_FALSE(whole.contains("saved")) << "a removed key is listed";
    EXPECT_EQ(whole.at("withDefault"), "registered");
    d.synchronize();
    // The whole text is compared, so even a save that only changed the spacing would fail.
    EXPECT_EQ(s.fileText(), R"({"saved": "old", "withDefault": "saved", "flag": true})");
    // Another store on the same file still reads what is on disk.
    Defaults fresh(s.domain, s.folder, Defaults::Mode::File);
    EXPECT_EQ(fresh.string("saved"), "old");
}

TEST(DefaultsShield, ASecondShieldKeepsTheFirstLayerAndDomain) {
    ShieldedStore s("com.example.shield.twice");
    s.store->set("kept", 1);
    // The second call reports success but changes nothing: the kept value stays, and the store is
    // still found under its first domain and not under the new name.
    EXPECT_TRUE(s.store->shield("com.example.other"));
    EXPECT_EQ(s.store->integer("kept"), 1);
    EXPECT_EQ(s.stores.shielded("com.example.shield.twice"), s.store);
    EXPECT_EQ(s.stores.shielded("com.example.other"), nullptr);
}

TEST(DefaultsShield, DomainWideWritersFindTheirTargetByName) {
    ShieldedStore s("com.example.shield.domain", R"({"saved": "old", "other": 1})");
    Defaults& unshielded = s.stores.suite("com.example.plain");

    // Replacing the shielded domain through another store is held in memory.
    unshielded.setPersistentDomain({{"dom.a", 1}}, s.domain);
    EXPECT_EQ(s.store->integer("dom.a"), 1);
    EXPECT_FALSE(s.store->value("saved")) << "a replaced domain kept a key it does not hold";
    s.store->setPersistentDomain({{"dom.b", 2}}, s.domain);
    // Setting a domain replaces it whole, so dom.a from the previous call is gone instead of being
    // merged with dom.b.
    EXPECT_FALSE(s.store->value("dom.a"));
    EXPECT_EQ(s.store->integer("dom.b"), 2);
    unshielded.removePersistentDomain(s.domain);
    EXPECT_FALSE(s.store->value("dom.b"));
    EXPECT_EQ(s.fileText(), R"({"saved": "old", "other": 1})");

    // A domain no shielded store has goes to its file, whichever store is asked.
    s.store->setPersistentDomain({{"x", 1}}, "com.example.plain");
    // The plain store was the target, so its queue is the one to drain before the file is read.
    unshielded.synchronize();
    auto written = json::parse(AtomicFile::read(s.folder / "com.example.plain.json").value_or(""));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, Defaults::Value({{"x", 1}}));
    EXPECT_EQ(unshielded.integer("x"), 1);
}

TEST(DefaultsShield, ConcurrentWritersAllReadBackAndChangesAreAnnounced) {
    ShieldedStore s("com.example.shield.race");
    // The callbacks may run on several writer threads at once, so the counters are atomic.
    std::atomic<int> keyNotices{0}, posted{0};
    auto perKey = s.store->observe("", [&](const std::string&, const auto&) { ++keyNotices; });
    auto notice = s.notices.observe(Defaults::didChangeNotification, [&](const Notification& n) {
        if (n.userInfo.value("domain", "") == s.domain) ++posted;
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            // Keys are unique and values tell their writer, so thread 3 at step 7 stores 3007 and
            // a mixed-up write would show.
            for (int j = 0; j < 50; ++j) s.store->set("race." + std::to_string(t) + "." + std::to_string(j), t * 1000 + j);
        });
    for (auto& w : writers) w.join();
    int wrong = 0;
    for (int t = 0; t < 8; ++t)
        for (int j = 0; j < 50; ++j)
            if (s.store->integer("race." + std::to_string(t) + "." + std::to_string(j)) != t * 1000 + j) ++wrong;
    EXPECT_EQ(wrong, 0);
    // Eight threads with 50 writes each make 400 changes, and each must be announced once, without
    // merging, by the time its set returns.
    EXPECT_EQ(keyNotices.load(), 400);
    EXPECT_EQ(posted.load(), 400);
}

TEST(DefaultsShield, AnObserverReadingOnAnotherThreadDoesNotDeadlockABackgroundWrite) {
    ShieldedStore s("com.example.shield.deadlock");
    s.store->set("w.object", "s");
    SerialQueue observerQueue("test.observer");
    auto notice = s.notices.observe(Defaults::didChangeNotification, [&](const Notification&) {
        // The posting thread waits here while another thread reads the store. If set posted with
        // its lock held, the read would wait for the lock and set would wait for the read.
        observerQueue.sync([&] { (void)s.store->value("w.object"); });
    });
    // The promise is shared with the thread, so it lasts even if the test gives up waiting first.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The thread is detached because joining a deadlocked one would hang the run instead of
    // failing the test.
    std::thread([store = s.store, done] {
        store->set("deadlock.probe", "bg");
        done->set_value();
    }).detach();
    // A guard, not a timing: a deadlock would never end.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "deadlocked";
    EXPECT_EQ(s.store->string("deadlock.probe"), "bg");
}

// --- The stores of one folder ----------------------------------------------

TEST(PreferenceStores, TwoSetsOfStoresKeepTheirDomainsShieldsAndNoticesApart) {
    struct Folder {
        fs::path path;
        NotificationCenter notices{};
        PreferenceStores stores{path, Defaults::Mode::File, notices};
        std::vector<std::string> posted{};
        // Declared last because it uses notices and posted, and so that it is the first to be
        // destroyed. The callback holds this, so a Folder must stay where it was made.
        NotificationCenter::Token watch = notices.observe(
            Defaults::didChangeNotification, [this](const Notification& n) { posted.push_back(n.userInfo.value("domain", "")); });
    };
    Folder a{test::freshFolder("stores-a")}, b{test::freshFolder("stores-b")};
    EXPECT_EQ(&a.stores.suite("com.example.s"), &a.stores.suite("com.example.s")) << "a suite is made once";
    EXPECT_EQ(&a.stores.standardStore(), &a.stores.suite(kBundleIdentifier));
    ASSERT_TRUE(a.stores.standardStore().shield(kBundleIdentifier));

    // A domain-wide write in b reaches b's own standard store, not a's shielded one.
    b.stores.suite("com.example.s").setPersistentDomain({{"k", 1}}, kBundleIdentifier);
    EXPECT_EQ(b.stores.standardStore().integer("k"), 1);
    EXPECT_EQ(b.stores.shielded(kBundleIdentifier), nullptr);
    EXPECT_FALSE(a.stores.standardStore().value("k"));
    b.stores.standardStore().synchronize();
    auto written = json::parse(AtomicFile::read(b.stores.file(kBundleIdentifier)).value_or(""));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, Defaults::Value({{"k", 1}}));

    // The same write in a is held by a's shielded store; its file is never made.
    a.stores.suite("com.example.s").setPersistentDomain({{"k", 2}}, kBundleIdentifier);
    EXPECT_EQ(a.stores.standardStore().integer("k"), 2);
    a.stores.standardStore().synchronize();
    EXPECT_FALSE(fs::exists(a.stores.file(kBundleIdentifier)));

    // One domain-wide write posts one notice, and it names the domain written, not com.example.s,
    // the store that was asked.
    EXPECT_EQ(a.posted, std::vector<std::string>{std::string(kBundleIdentifier)});
    EXPECT_EQ(b.posted, std::vector<std::string>{std::string(kBundleIdentifier)});
}

TEST(PreferenceStores, AStoreOfItsOwnWritesAnotherDomainToItsFileAndPostsNothing) {
    fs::path folder = test::freshFolder("stores-own");
    NotificationCenter notices;
    PreferenceStores stores(folder, Defaults::Mode::File, notices);
    int posted = 0;
    auto watch = notices.observe(Defaults::didChangeNotification, [&](const Notification&) { ++posted; });
    // Built directly and not through stores, so it has no link to the notification center, though
    // it uses the same folder.
    Defaults own("com.example.own", folder, Defaults::Mode::File);
    int heard = 0;
    auto key = own.observe("", [&](const std::string&, const auto&) { ++heard; });
    own.set("a", 1);
    own.setPersistentDomain({{"y", 2}}, "com.example.sibling");
    // Only the write to its own domain reaches its observers; the one to the sibling does not.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(posted, 0);
    // Nothing is synchronized before this read, so the sibling's file must be complete when
    // setPersistentDomain returns.
    auto sibling = json::parse(AtomicFile::read(folder / "com.example.sibling.json").value_or(""));
    ASSERT_TRUE(sibling);
    EXPECT_EQ(*sibling, Defaults::Value({{"y", 2}}));
    // This suite is first opened here, after the write, so it takes the value from the file.
    EXPECT_EQ(stores.suite("com.example.sibling").integer("y"), 2);
}
