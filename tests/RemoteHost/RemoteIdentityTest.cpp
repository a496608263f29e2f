/*
 * Runs RemoteIdentity::load on freshly made folders, each holding a state it may meet: no files, a
 * damaged store, a PKCS#12 with or without its password file, a leftover marker or a lock that is
 * already held. A successful load is judged by its note, its fingerprint and the files it leaves
 * behind. A refusal arrives as an exception, which errorOf turns into a string to compare. Two
 * tests fork, so that separate processes contend for the lock.
 */
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "RemoteHost/RemoteIdentity.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {
// Leaves a self-signed P-256 certificate and a PKCS#12 locked with `pass`, but no password file,
// so the caller decides whether that is right, wrong or absent. The ASSERTs need a void function,
// and a failing one returns from this helper only; the calling test goes on.
void makeP12(const fs::path& dir, const std::string& pass) {
    auto key = dir / "old.pem", crt = dir / "remote-identity.crt";
    ASSERT_EQ(test::run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", key.string(), "-out", crt.string(), "-days", "3650", "-subj", "/CN=old"})
                  .status,
              0);
    ASSERT_EQ(test::run({"/usr/bin/openssl", "pkcs12", "-export", "-inkey", key.string(), "-in", crt.string(), "-out",
                         (dir / "remote-identity.p12").string(), "-passout", "pass:" + pass})
                  .status,
              0);
}
std::string errorOf(const fs::path& dir) {
    try {
        RemoteIdentity::load(dir, 1);
    } catch (const std::exception& e) {
        return e.what();
    }
    // An unexpected success becomes a string that no expected sentence equals, so the caller's
    // comparison fails and shows it.
    return "no error";
}
}  // namespace

TEST(RemoteIdentity, CreatedThenLoaded) {
    fs::path dir = test::freshFolder("ri");
    auto a = RemoteIdentity::load(dir);
    EXPECT_EQ(a.note, "created (ec)");
    auto b = RemoteIdentity::load(dir);
    EXPECT_EQ(b.note, "loaded (ec)");
    // An equal fingerprint shows that the second load read the stored identity and did not make
    // another.
    EXPECT_EQ(a.fingerprint, b.fingerprint);
    EXPECT_TRUE(fs::exists(dir / "remote-identity.lock"));
    EXPECT_EQ(RemoteIdentity::label().rfind("Orlen Remote (", 0), 0u);
    EXPECT_EQ(RemoteIdentity::labelFor("den"), "Orlen Remote (den)");
    // An empty name falls back to "computer", so the brackets are never left empty.
    EXPECT_EQ(RemoteIdentity::labelFor(""), "Orlen Remote (computer)");
}

TEST(RemoteIdentity, ADamagedFileIsSetAsideAndReplaced) {
    fs::path dir = test::freshFolder("ri-damaged");
    ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.json", "{}", 0600));
    std::vector<std::string> lines;
    // The sink is a plain function pointer, so the lambda captures nothing and reaches `lines`
    // through the context pointer. `lines` is a local, so the sink has to be removed before the
    // test returns.
    Log::setSink([](std::string_view l, void* c) { static_cast<std::vector<std::string>*>(c)->emplace_back(l); }, &lines);
    auto r = RemoteIdentity::load(dir);
    Log::setSink(nullptr, nullptr);
    EXPECT_EQ(r.note, "reset after damage (stored identity is damaged: unreadable); phones must pair again");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "RemoteIdentity: stored identity preserved as damaged and reset (stored identity is damaged: unreadable)");
    // The name set aside carries a time, so the file is found by its prefix; its content must be
    // the damaged bytes unchanged.
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("remote-identity.damaged-", 0) == 0) {
            ++aside;
            EXPECT_EQ(*AtomicFile::read(e.path()), "{}");
        }
    EXPECT_EQ(aside, 1);
}

TEST(RemoteIdentity, ATakenDamagedNameLeavesTheDamageInPlace) {
    fs::path dir = test::freshFolder("ri-taken");
    ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.json", "{}", 0600));
    // Occupy the names of this second and the next two.
    auto now = std::chrono::system_clock::now();
    for (int s = 0; s < 3; ++s)
        ASSERT_FALSE(AtomicFile::write(dir / RemoteIdentity::damagedName(now + std::chrono::seconds(s)), "earlier"));
    // With the names taken, load refuses and overwrites neither the damaged store nor the earlier
    // copy.
    EXPECT_EQ(errorOf(dir), "stored identity is damaged: unreadable");
    EXPECT_EQ(*AtomicFile::read(dir / "remote-identity.json"), "{}");
    EXPECT_EQ(*AtomicFile::read(dir / RemoteIdentity::damagedName(now)), "earlier");
}

TEST(RemoteIdentity, CarriesTheLastVersionsIdentityOver) {
    fs::path dir = test::freshFolder("ri-p12");
    makeP12(dir, "s3cret");
    // The PKCS#12 was locked without the line break, so the import works only if load strips it
    // from the password.
    ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.pass", "s3cret\n"));
    // The expected fingerprint is worked out apart from load: SHA-256 over the DER certificate.
    // sha256sum prints 64 hex digits and then a file name, hence the cut at 64.
    auto fp = test::run({"/bin/sh", "-c", "openssl x509 -in '" + (dir / "remote-identity.crt").string() +
                                              "' -outform DER | sha256sum"});
    auto r = RemoteIdentity::load(dir);
    EXPECT_EQ(r.note, "migrated (ec), fingerprint kept");
    EXPECT_EQ(r.fingerprint, fp.out.substr(0, 64));
    EXPECT_FALSE(fs::exists(dir / "remote-identity.migrating"));
    EXPECT_TRUE(fs::exists(dir / "remote-identity.p12"));
    EXPECT_TRUE(fs::exists(dir / "remote-identity.pass"));
    // The old files are still there, yet the second load uses the new store and does not migrate
    // again.
    EXPECT_EQ(RemoteIdentity::load(dir).note, "loaded (ec)");
}

TEST(RemoteIdentity, CarryOverRefusals) {
    fs::path dir = test::freshFolder("ri-wrong");
    makeP12(dir, "right");
    ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.pass", "wrong"));
    std::string err = errorOf(dir);
    // Only the fixed start and end are compared; the status number between them is left open.
    EXPECT_EQ(err.rfind("the identity from the last version could not be carried over (SecPKCS12Import(kSecImportToMemoryOnly): OSStatus ", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with("); it retries at the next launch"));
    // A refused import takes its marker away and stores nothing, which is what lets the next
    // launch try again.
    EXPECT_FALSE(fs::exists(dir / "remote-identity.migrating"));
    EXPECT_FALSE(fs::exists(dir / "remote-identity.json"));

    ASSERT_FALSE(AtomicFile::write(dir / "remote-identity.migrating", "", 0600));
    EXPECT_EQ(errorOf(dir), "a previous attempt to carry the identity over from the last version did not finish");
    // Asked twice because the refusal must leave the marker in place; if it were removed, the
    // second call would give a different answer.
    EXPECT_EQ(errorOf(dir), "a previous attempt to carry the identity over from the last version did not finish");

    fs::path lone = test::freshFolder("ri-nopass");
    makeP12(lone, "x");
    EXPECT_EQ(RemoteIdentity::load(lone).note, "created (ec)");
}

TEST(RemoteIdentity, ConcurrentLoadsMakeExactlyOneIdentity) {
    fs::path dir = test::freshFolder("ri-race");
    int pipes[4][2];
    std::vector<pid_t> kids;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(pipe(pipes[i]), 0);
        pid_t pid = fork();
        if (pid == 0) {
            std::string fp;
            try {
                fp = RemoteIdentity::load(dir).fingerprint;
            } catch (...) {
                fp = "error";
            }
            (void)!write(pipes[i][1], fp.data(), fp.size());
            // _exit leaves the child at once, without running the test program's exit handlers or
            // the remaining tests.
            _exit(0);
        }
        // The parent gives up its write end before the next fork, so no later child inherits it
        // and read sees end of file if this child dies silently.
        close(pipes[i][1]);
        kids.push_back(pid);
    }
    std::set<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        char buf[80] = {};
        ssize_t n = read(pipes[i][0], buf, sizeof buf - 1);
        close(pipes[i][0]);
        seen.insert(std::string(buf, n > 0 ? n : 0));
        waitpid(kids[i], nullptr, 0);
    }
    // One entry means that the four processes agree; the length of 64 rules out that they agree on
    // "error" or on nothing.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->size(), 64u);
}

TEST(RemoteIdentity, ALockHeldTooLongFailsTheStartInsteadOfHangingIt) {
    fs::path dir = test::freshFolder("ri-lock");
    int fd = open((dir / "remote-identity.lock").c_str(), O_RDONLY | O_CREAT, 0600);
    // flock belongs to the open file description, so a load that opens the file anew is blocked
    // even in a child that inherited this descriptor.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    pid_t pid = fork();
    if (pid == 0) {
        try {
            RemoteIdentity::load(dir, 0.3);
        } catch (const IdentityError& e) {
            // Exit codes tell the outcomes apart: 0 for the expected refusal, 2 for another
            // IdentityError, 1 when load got through.
            _exit(std::string(e.what()).rfind("io: could not take the identity lock", 0) == 0 ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
