// The self-test's groups on the three locks of a swap when they are held by
// others, replaced under a swap, or not regular files: a FIFO at the shared
// lock path never hangs a probe; an install lock replaced before the move
// stops it, a replaced shared lock is said as a hint; a FIFO, folder, link
// or unreadable file at the shared lock path, or the lock held by another
// process, never stops an install with no copy running and is said once as
// a hint; with a copy running the install stands down whatever is there; the
// install lock held exclusively times out, held shared or a swap gate held
// by a starting copy stands down, and free lets the install land; a FIFO at
// the install lock is refused. Whatever may block runs in a child of the
// helper copy, killed at 5 s.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "Platform/FileLock.hpp"
#include "Platform/FileSystem.hpp"
#include "QXUSwap/LockRoot.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/InstallOperation.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

// The limit of every child here.
constexpr double kLockChildLimit = 5;

// Matches do not overlap, because the search resumes after the end of the last one: "aa" is
// counted twice in "aaaa". The part must not be empty, since an empty part is found again at the
// same position and the loop would not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Walks the text line by line and keeps the latest line that has characters, so trailing newlines
// do not hide the message: "a\nb\n\n" gives "b". Text with no such line gives an empty string,
// which the caller words as "no output".
std::string lastNonEmptyLine(const std::string& text) {
    std::string found;
    std::size_t start = 0;
    // The bound includes the size itself: after a final newline, start equals the size, where
    // substr still returns an empty string instead of throwing.
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) found = line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return found;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Scenarios 2 and 3 share the K pair and depend on their order. The refused swap in 2 has to leave
// K at build 1 and the incoming copy at build 2, because 3 swaps that same pair and expects it to
// land.
void SelfTest::lockFileScenarios() {
    // 1: a FIFO at the shared lock path, probed by a child.
    {
        const std::string bundlePath = apps("FIFO");
        const std::string lock = SharedLock::lockPath(run_, bundlePath);
        // The name has to be free first, since making a FIFO fails where an entry already exists.
        unsquat(lock);
        if (orlen::FileSystem::makeFifo(lock, 0644) != 0) {
            fail("NOT MEASURED: could not make a FIFO at " + lock);
        } else {
            run_.createdLockFiles.insert(lock);
            // A plain open of a FIFO for reading waits until a writer appears, and none ever does
            // here. The probe therefore runs in a child with a limit, so a hang becomes a failed
            // case instead of stopping the whole run.
            const auto child = captureWithin(kLockChildLimit, helperCopy(), {"lock-path", "--bundle", bundlePath, "--probe"});
            // An unusable lock is an answer and not an error: the child must exit with 0, say that
            // the probe found the object unusable, and say what it relies on instead.
            if (child.killed || child.status != 0 || !contains(child.output, "probe: unusable: ") ||
                !contains(child.output, "relying on the process checks")) {
                const std::string line = lastNonEmptyLine(child.output);
                fail("decoy: a FIFO at the lock path hung or fooled the installer (" +
                     (child.killed ? std::string("killed after 5 s") : line.empty() ? std::string("no output") : line) +
                     ")");
            }
            unsquat(lock);
        }
    }

    // 2: the install lock replaced at its path before the move.
    const std::string k = apps("K");
    bundle(k, "k.app", "1.0", "1");
    bundle(apps(".K.incoming"), "k.app", "2.0", "2");
    {
        const std::string installLock = SwapPaths::markerPath(k, ".qxu-lock");
        // A lock belongs to the open file, not to its name. After this hook the swap still holds
        // the removed file, while a second install opening the path would lock the new one, and
        // both would believe they were alone. The move must therefore be refused although the lock
        // held is still valid.
        run_.hooks.beforeMove = [installLock] {
            unsquat(installLock);
            orlen::FileSystem::createExclusive(installLock, 0600);
        };
        const Outcome outcome = swap(".K.incoming", "K", "2.0", "2", "k.app");
        // Cleared at once, because a hook left in place would also act on the next swap, which is
        // meant to have its own.
        run_.hooks.beforeMove = nullptr;
        // All three are needed: the outcome, the build still at 1 to show that nothing moved, and
        // the message to show that the swap was refused for this reason and not another.
        if (outcome != Outcome::refused || buildOf(k) != "1" || !contains(last(), "no longer names the lock held"))
            fail(std::string("decoy: a lock file replaced at its path before the move went unnoticed (") +
                 caseName(outcome) + ")");
    }

    // 3: the shared lock replaced before the move: a hint, said.
    {
        const std::string lock = SharedLock::lockPath(run_, k);
        run_.hooks.beforeMove = [this, lock] {
            unsquat(lock);
            // Recorded only when the exclusive create succeeded, so the set does not claim a file
            // that something else put at the path.
            if (orlen::FileSystem::createExclusive(lock, 0644) == 0) run_.createdLockFiles.insert(lock);
        };
        // Marks where this swap's report begins, so that a line from an earlier scenario cannot
        // satisfy the search below.
        const std::size_t from = run_.report.lines().size();
        const Outcome outcome = swap(".K.incoming", "K", "2.0", "2", "k.app");
        run_.hooks.beforeMove = nullptr;
        bool said = false;
        for (std::size_t i = from; i < run_.report.lines().size(); ++i)
            said = said || contains(run_.report.lines()[i], "was replaced since it was taken; a hint only");
        if (outcome != Outcome::done || buildOf(k) != "2" || !said)
            fail(std::string("control: a shared lock replaced before the move stopped it or went unsaid (") +
                 caseName(outcome) + ", " + last() + ")");
    }
}

void SelfTest::heldLockScenarios() {
    // The test bundles are built from the helper copy, so scenario 6 can start this file name from
    // a bundle's bin folder.
    const std::string exeName = SwapPaths::lastPart(helperCopy());
    // An object put at the lock path `lock`: 0, or the errno.
    auto put = [this](const std::string& object, const std::string& lock) -> int {
        // Stays clear unless a filesystem call fails, so the shared return at the end gives 0 on
        // success. Callers clear the path first: create_directory reports no error for a folder
        // that is already there, which would pass an old object off as a new one.
        std::error_code ec;
        if (object == "a FIFO") return orlen::FileSystem::makeFifo(lock, 0644);
        if (object == "a folder") {
            fs::create_directory(lock, ec);
            // The mode is set explicitly because the one given at creation is cut down by the
            // umask.
            if (!ec) fs::permissions(lock, fs::perms(0755), ec);
        } else if (object == "a link") {
            // Nothing here creates the target, so the link dangles and following it finds no file.
            fs::create_symlink(scratch("no-such.lock"), lock, ec);
        } else {
            // Any other wording ends here, so "a file this account cannot open" and "a file of
            // mode 000" both produce a file with no permission bits.
            if (int error = orlen::FileSystem::createExclusive(lock, 0)) return error;
            fs::permissions(lock, fs::perms::none, ec);
        }
        return ec.value();
    };
    // A test installation of build 1 and its signed staging of build 2.
    auto pair = [this](const std::string& stem, const std::string& id, std::size_t i) {
        const std::string name = stem + std::to_string(i);
        // The staging folder carries the stem in lower case while the bundle keeps its case. For
        // stem "D5aR" and index 2 the whole text becomes "qxupdate-d5ar", substr(9) drops the nine
        // characters of the prefix, and the result is "QXUpdate-d5ar2", holding a bundle named
        // "D5aR2".
        std::string folder = "QXUpdate-" + stem;
        for (auto& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        folder = "QXUpdate-" + folder.substr(9) + std::to_string(i);
        const std::string installed = apps(name), staged = scratch(folder + "/" + name);
        bundle(installed, id, "1.0", "1", helperCopy());
        bundle(staged, id, "2.0", "2", helperCopy());
        // Only the staged copy is signed here. A scenario that runs the installed copy has to sign
        // that one itself, as scenario 6 does.
        sign(staged);
        return std::pair{installed, staged};
    };

    // 4: unusable objects at the shared lock path, no copy running.
    {
        std::size_t i = 0;
        for (const std::string object : {"a FIFO", "a folder", "a link", "a file this account cannot open"}) {
            // The index gives every object a new installation at build 1, so an install that
            // landed in one round cannot make the next one look successful.
            const auto [installed, staged] = pair("D5a", "d5a.app", i++);
            const std::string lock = SharedLock::lockPath(run_, installed);
            unsquat(lock);
            if (put(object, lock) != 0) {
                fail("NOT MEASURED: could not put " + object + " at " + lock);
                continue;
            }
            run_.createdLockFiles.insert(lock);
            // Compared with the identity read after the install, to show that the object was
            // neither removed nor replaced. A missing first identity fails the case, since two
            // empty values would otherwise compare equal.
            const auto before = fileID(lock, false);
            const auto child = captureWithin(kLockChildLimit, helperCopy(), installArgs(staged, installed, "d5a.app"),
                                             childEnv());
            // Has to be read before the path is cleared on the next line.
            const auto after = fileID(lock, false);
            unsquat(lock);
            // Mode bits do not stop a privileged account such as root from opening the file, so
            // this object is judged only when modesHold confirms that they count. The empty branch
            // skips the verdict, not the cleanup above.
            if (object == "a file this account cannot open" &&
                !modesHold("a file of mode 000 at the shared lock path, met by an install", true)) {
            } else if (child.killed || child.status != 0 || buildOf(installed) != "2" ||
                !contains(child.output, "relying on the process checks") || !before || after != before)
                fail("decoy: " + object + " at the shared lock path stopped, hung or was moved by an install (" +
                     childResult(child, 220) + ")");
        }
    }

    // 5: the shared lock held by another process, no copy running.
    {
        std::size_t i = 0;
        for (const auto& [word, how] : {std::pair{std::string("exclusively"), orlen::FileLock::Kind::exclusive},
                                        std::pair{std::string("shared"), orlen::FileLock::Kind::shared}}) {
            // Built before the index is advanced in the next line, so the message names the same
            // bundle as the pair.
            const std::string name = "D5h" + std::to_string(i);
            const auto [installed, staged] = pair("D5h", "d5h.app", i++);
            const std::string lock = SharedLock::lockPath(run_, installed);
            unsquat(lock);
            auto opened = LockRoot::openLockFile(*lockRoot_, SwapPaths::lastPart(lock));
            if (opened.created) run_.createdLockFiles.insert(lock);
            // The lock is held by this process and met by the child, which makes it another
            // process's lock from the install's side. tryLock returns at once, so a lock already
            // taken elsewhere ends in "NOT MEASURED" and not in a wait.
            if (!opened.file || opened.file->tryLock(how) != 0) {
                fail("NOT MEASURED: could not hold the shared lock of " + name + " " + word);
                continue;
            }
            const auto child = captureWithin(kLockChildLimit, helperCopy(), installArgs(staged, installed, "d5h.app"),
                                             childEnv());
            // Released only after the child has ended, so the lock was held for the whole install.
            opened.file->unlock();
            opened.file.reset();
            if (child.killed || child.status != 0 || buildOf(installed) != "2" ||
                !contains(child.output, "is held " + word) || !contains(child.output, "a hint only"))
                fail("decoy: a shared lock held " + word + " by another process" +
                     (word == "shared" ? " with no copy running" : "") + " stopped an install (" +
                     childResult(child, 220) + ")");
            // A killed child may have been cut off before or between its hints, so the count means
            // something only for one that ended by itself.
            if (!child.killed) {
                const std::size_t said = occurrences(child.output, "a hint only");
                if (said != 1)
                    fail("decoy: the hint for one shared lock held " + word + " was said " + std::to_string(said) +
                         " times, not once");
            }
        }
    }

    // 6: unusable or held shared lock, with a copy running from the bundle.
    {
        std::size_t i = 0;
        for (const std::string object :
             {"a FIFO", "a folder", "a link", "a file of mode 000", "held exclusively", "held shared"}) {
            const std::string index = std::to_string(i);
            const auto [installed, staged] = pair("D5aR", "d5ar.app", i++);
            const std::string lock = SharedLock::lockPath(run_, installed);
            unsquat(lock);
            // The copy started below runs from the installed bundle, which pair leaves unsigned,
            // so it is sealed here and the case is dropped if that fails.
            if (!sign(installed)) {
                fail("NOT MEASURED: the D5aR" + index + " test bundle could not be sealed");
                continue;
            }
            // Declared outside the branch so that the lock outlives it. Without the move out of
            // the local result, the file would close at the end of the branch and the install
            // would meet a free lock.
            std::optional<orlen::FileLock> held;
            bool placed = false;
            if (object == "held exclusively" || object == "held shared") {
                auto opened = LockRoot::openLockFile(*lockRoot_, SwapPaths::lastPart(lock));
                if (opened.created) run_.createdLockFiles.insert(lock);
                placed = opened.file &&
                         opened.file->tryLock(object == "held shared" ? orlen::FileLock::Kind::shared
                                                                     : orlen::FileLock::Kind::exclusive) == 0;
                if (placed) held = std::move(opened.file);
            } else {
                placed = put(object, lock) == 0;
                if (placed) run_.createdLockFiles.insert(lock);
            }
            if (!placed) {
                fail("NOT MEASURED: could not put " + object + " at " + lock);
                unsquat(lock);
                continue;
            }
            // Twenty seconds outlast the pause and the child's limit of 5 s together, so the copy
            // cannot exit by itself while the install is deciding.
            const int copy = start({installed + "/bin/" + exeName, "--sleep", "20"});
            if (copy < 0) {
                fail("NOT MEASURED: could not start a process from the D5aR" + index + " test bundle");
            } else {
                // Gives the new process time to be running from the bundle before the install
                // looks for such processes.
                pause(0.3);
                const auto child = captureWithin(kLockChildLimit, helperCopy(),
                                                 installArgs(staged, installed, "d5ar.app"), childEnv());
                // Stopped before the verdict, so a failed case leaves no process behind.
                stop(copy);
                // The reverse of scenario 4: the same objects are met, but now the install must
                // exit with an error, leave build 1 in place and keep the staged folder, so that
                // it can be tried again. The hint must still be said.
                if (object == "a file of mode 000" &&
                    !modesHold("the shared lock a file of mode 000, met by an install", true)) {
                } else if (child.killed || child.status == 0 || buildOf(installed) != "1" ||
                    kind(staged) != Kind::realFolder || !contains(child.output, "a hint only"))
                    fail("decoy: with the shared lock " + object +
                         ", an install went ahead while a copy ran from the bundle (" + childResult(child, 160) + ")");
            }
            if (held) {
                held->unlock();
                held.reset();
            }
            unsquat(lock);
        }
    }

    // 7: the install lock and the swap gate held by others, in process.
    {
        const std::string installed = apps("D5b"), staged = scratch("QXUpdate-d5b/D5b");
        bundle(installed, "d5b.app", "1.0", "1", helperCopy());
        bundle(staged, "d5b.app", "2.0", "2", helperCopy());
        sign(staged);
        // The folder's identity shows an exchange that a version check could miss, because it
        // changes even when the new folder has the same contents.
        const auto identity = apps_->idOf("D5b");
        const std::string record = apps(recordFileName("D5b"));
        // Held on its own open file description, which conflicts with the one installOp opens even
        // within one process, so no child is needed here.
        auto lockFile = holdBeside(".D5b.qxu-lock", orlen::FileLock::Kind::exclusive);
        if (!lockFile) {
            fail("NOT MEASURED: could not hold the install lock beside the D5b test bundle");
        } else {
            // One request serves all four steps. The first three must leave both bundles
            // untouched, or the control at the end would have nothing left to install.
            const InstallRequest r = request(staged, installed, "", "d5b.app");
            auto unchanged = [&] { return identity && apps_->idOf("D5b") == identity && kind(record) == Kind::missing; };

            // 7.1: held exclusively by another install.
            const auto begun = std::chrono::steady_clock::now();
            Outcome outcome = installOp(run_, r, run_.report);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
            waited(0.5);
            // The lower bound of 0.4 s shows that the install waited for the lock before giving
            // up; an immediate timeout would fail the case.
            if (outcome != Outcome::timedOut || !unchanged() || buildOf(installed) != "1" ||
                kind(staged) != Kind::realFolder || took.count() < 0.4 ||
                !contains(last(), "another install holds the install lock beside"))
                fail(std::string("decoy: a second install went ahead while another held the install lock beside the "
                                 "bundle (") +
                     caseName(outcome) + ", " + last() + ")");

            // 7.2: held shared by a process that is not an install.
            lockFile->unlock();
            // Taken again on the same open file. An exclusive holder may be an install that will
            // finish, so 7.1 ends as timed out, while a shared holder leads to a refusal.
            lockFile->lock(orlen::FileLock::Kind::shared);
            outcome = installOp(run_, r, run_.report);
            if (outcome != Outcome::refused || !unchanged() || !contains(last(), "held shared by another process"))
                fail(std::string("decoy: an install went ahead while another process held the install lock beside "
                                 "the bundle shared (") +
                     caseName(outcome) + ", " + last() + ")");
            // The install lock must be free from here on, so that the gate is the only thing that
            // can stop the next step.
            lockFile->unlock();

            // 7.3: the swap gate held by a copy in its launch check.
            if (auto gate = holdBeside(".D5b.qxu-gate", orlen::FileLock::Kind::shared); !gate) {
                fail("NOT MEASURED: could not hold the swap gate beside D5b shared");
            } else {
                outcome = installOp(run_, r, run_.report);
                waited(0.5);
                const auto& lines = run_.report.lines();
                bool starting = false;
                // The wanted line need not be the last, so the final three are searched. The size
                // test keeps the unsigned subtraction from wrapping: 10 lines start at index 7, 2
                // lines at 0.
                for (std::size_t n = lines.size() > 3 ? lines.size() - 3 : 0; n < lines.size(); ++n)
                    starting = starting || contains(lines[n], "is starting");
                if (outcome == Outcome::done || !unchanged() || kind(staged) != Kind::realFolder || !starting)
                    fail(std::string("decoy: an install went ahead while a copy in its launch check held the swap "
                                     "gate beside the bundle (") +
                         caseName(outcome) + ", " + last() + ")");
                gate->unlock();
            }

            // 7.4: control, both free (the install lock still open here, unlocked).
            outcome = installOp(run_, r, run_.report);
            // Shows that the same request lands once nothing is held, so the earlier stops came
            // from the locks and not from a faulty test bundle.
            if (outcome != Outcome::done || buildOf(installed) != "2")
                fail(std::string("control: with the install lock beside the bundle free, the install did not land (") +
                     caseName(outcome) + ", " + last() + ")");
            lockFile.reset();
        }
    }

    // 8: a FIFO at the install lock.
    {
        const std::string installed = apps("D5u"), staged = scratch("QXUpdate-d5u/D5u");
        bundle(installed, "d5u.app", "1.0", "1", helperCopy());
        bundle(staged, "d5u.app", "2.0", "2", helperCopy());
        sign(staged);
        if (orlen::FileSystem::makeFifo(apps(".D5u.qxu-lock"), 0644) != 0) {
            fail("NOT MEASURED: could not make a FIFO beside the D5u test bundle");
        } else {
            const auto child =
                captureWithin(kLockChildLimit, helperCopy(), installArgs(staged, installed, "d5u.app"), childEnv());
            // Unlike the FIFO at the shared lock path, this one must stop the install. The shared
            // lock is a hint backed by process checks, but the install lock is what keeps two
            // installs apart, so a path that cannot be locked means no move.
            if (child.killed || child.status == 0 || buildOf(installed) != "1" ||
                !contains(child.output, ".D5u.qxu-lock is not a regular file"))
                fail("decoy: a FIFO at the install lock beside the bundle was passed over (" + childResult(child, 220) +
                     ")");
        }
    }
}

}  // namespace qx
