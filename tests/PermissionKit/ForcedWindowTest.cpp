// The forced readings over a state folder of the test's own: the marker and
// the claim on disk, the 2 s memory of the marker, what is not trusted, and
// that off a test machine nothing is opened at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "MemoryFixture.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileDescriptor.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace memoryfixture;
using qx::QXForcedWindowSwitch;

namespace {

// One state folder, and copies of the program reading it.
struct Folder {
    fs::path home = orlen::test::freshFolder("forced");
    fs::path state = home / ".orlen-player";
    Memory memory{copyAt(installed, home), home / "store", state / "permissions.json"};

    Folder() {
        fs::create_directories(state);
        memory.identity.installPrefix = "/opt/orlen-player";
    }
    fs::path marker() const { return state / QXForcedWindowSwitch::markerName; }
    fs::path claim() const { return state / QXForcedWindowSwitch::claimName; }
    void markText(const std::string& json) const { ASSERT_FALSE(orlen::AtomicFile::write(marker(), json, 0644)); }
    // A window of `kind` over "accessibility", ending `ahead` seconds from now (none: for good).
    void mark(const char* kind, std::optional<double> ahead = std::nullopt) const {
        std::string json = std::string(R"({"window":")") + kind + R"(","ids":["accessibility"])";
        if (ahead) json += R"(,"until":)" + std::to_string(memory.clock.wall() + *ahead);
        markText(json + "}");
    }
};

// A copy of the program over `folder`, with its own process id; a fresh copy
// carries the fresh-process flag.
struct Copy {
    orlen::AppIdentity identity;
    QXForcedWindowSwitch forced;
    Copy(Folder& f, int pid, bool fresh = false, bool testMachine = true)
        : identity(withArguments(f.memory.identity, fresh)),
          forced({testMachine, f.memory.state, identity, f.memory.clock, pid}) {}
    static orlen::AppIdentity withArguments(orlen::AppIdentity who, bool fresh) {
        if (fresh) who.arguments.push_back(QXForcedWindowSwitch::freshCopyFlag);
        return who;
    }
};

std::string fileText(const fs::path& p) { return orlen::test::slurp(p); }

}  // namespace

TEST(ForcedWindow, ClaimantReadsOffWhileOthersAndFreshCopiesReadReal) {
    Folder f;
    f.mark("a", 20);
    Copy fresh(f, 12, true);
    // A fresh copy reads the grant and never claims the window.
    EXPECT_TRUE(fresh.forced.reading(true, "accessibility"));
    EXPECT_FALSE(fs::exists(f.claim()));

    Copy first(f, 10), restarted(f, 11);
    EXPECT_FALSE(first.forced.reading(true, "accessibility"));
    EXPECT_EQ(fileText(f.claim()), "10");
    struct stat st {};
    ASSERT_EQ(::stat(f.claim().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(restarted.forced.reading(true, "accessibility"));
    EXPECT_TRUE(first.forced.reading(true, "screen")) << "an id the window does not list";
    EXPECT_FALSE(first.forced.reading(false, "screen"));

    // The window ends by its time.
    f.memory.clock.advance(21);
    EXPECT_TRUE(first.forced.reading(true, "accessibility"));
}

TEST(ForcedWindow, WindowsCAndDHoldEveryoneOff) {
    Folder f;
    f.mark("c", 30);
    Copy fresh(f, 12, true);
    Copy other(f, 11);
    EXPECT_FALSE(fresh.forced.reading(true, "accessibility"));
    EXPECT_FALSE(other.forced.reading(true, "accessibility"));
    EXPECT_FALSE(fs::exists(f.claim())) << "c and d are claimed by no one";
    f.memory.clock.advance(31);
    EXPECT_TRUE(fresh.forced.reading(true, "accessibility"));
}

TEST(ForcedWindow, ReplacedMarkerActsWithinTwoSeconds) {
    Folder f;
    f.mark("d");
    Copy copy(f, 10);
    EXPECT_FALSE(copy.forced.reading(true, "accessibility"));
    f.markText(R"({"window":"d","ids":["screen"]})");
    f.memory.clock.advance(1.9);
    EXPECT_FALSE(copy.forced.reading(true, "accessibility")) << "inside 2 s the last read holds";
    f.memory.clock.advance(0.2);
    EXPECT_TRUE(copy.forced.reading(true, "accessibility"));
    EXPECT_FALSE(copy.forced.reading(true, "screen"));
    fs::remove(f.marker());
    f.memory.clock.advance(2.1);
    EXPECT_TRUE(copy.forced.reading(true, "screen"));
}

TEST(ForcedWindow, UntrustedOrMalformedMarkersAreIgnored) {
    Folder f;
    const fs::path elsewhere = f.home / "real-marker.json";
    ASSERT_FALSE(orlen::AtomicFile::write(elsewhere, R"({"window":"d","ids":["accessibility"]})", 0644));
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a link to a good marker", [&] { fs::create_symlink(elsewhere, f.marker()); }},
        {"another user's marker",
         [&] {
             f.mark("d");
             ASSERT_EQ(::chown(f.marker().c_str(), 65534, 65534), 0);
         }},
        {"a 10 MB marker",
         [&] {
             std::string big = R"({"window":"d","ids":["accessibility"],"pad":")";
             big += std::string(10 << 20, 'x') + "\"}";
             f.markText(big);
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(f.marker().c_str(), 0600), 0); }},
        {"a folder", [&] { fs::create_directory(f.marker()); }},
        {"ids with a number", [&] { f.markText(R"({"window":"d","ids":["accessibility",3]})"); }},
        {"no window", [&] { f.markText(R"({"ids":["accessibility"]})"); }},
    };
    for (const auto& k : cases) {
        std::error_code ec;
        fs::remove_all(f.marker(), ec);
        k.make();
        Copy copy(f, 10);
        EXPECT_TRUE(copy.forced.reading(true, "accessibility")) << k.what;
        EXPECT_FALSE(fs::exists(f.claim())) << k.what;
    }
    // The same marker as a plain file of this user does force the reading.
    fs::remove_all(f.marker());
    fs::copy_file(elsewhere, f.marker());
    Copy copy(f, 10);
    EXPECT_FALSE(copy.forced.reading(true, "accessibility"));
}

TEST(ForcedWindow, ClaimOfAnotherProcessOrUnreadableClaim) {
    Folder f;
    f.mark("b");
    // A claim left by a process that is gone: every current process reads real.
    ASSERT_FALSE(orlen::AtomicFile::write(f.claim(), " 999999\n", 0600));
    Copy first(f, 10), second(f, 11);
    EXPECT_TRUE(first.forced.reading(true, "accessibility"));
    EXPECT_TRUE(second.forced.reading(true, "accessibility"));
    // A claim that is no number is no claim: the next process takes the window.
    ASSERT_FALSE(orlen::AtomicFile::write(f.claim(), "12abc", 0600));
    EXPECT_FALSE(first.forced.reading(true, "accessibility"));
    EXPECT_EQ(fileText(f.claim()), "10");
    EXPECT_TRUE(second.forced.reading(true, "accessibility"));
}

TEST(ForcedWindow, OffATestMachineNoFileIsOpened) {
    Folder f;
    f.mark("d");
    orlen::FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), f.state.c_str(), IN_OPEN | IN_CREATE | IN_ACCESS), 0);
    auto events = [&] {
        alignas(inotify_event) char buf[4096];
        const ssize_t n = ::read(watch.get(), buf, sizeof buf);
        return n > 0;
    };
    Copy physical(f, 10, false, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(physical.forced.reading(true, "accessibility"));
        f.memory.clock.advance(3);
    }
    EXPECT_FALSE(events()) << "a reading off a test machine opened a file";
    // The watch does see a test machine's reading.
    Copy virtualCopy(f, 10);
    EXPECT_FALSE(virtualCopy.forced.reading(true, "accessibility"));
    EXPECT_TRUE(events());
}
