// The self-test's fixtures: test install folders and their seals, the
// in-process swap and restore on names in APPS, the install request, the
// install locks, child programs with their output, and small file steps.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Core/Json.hpp"
#include "Core/Uuid.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/FileSystem.hpp"
#include "Platform/FileTimes.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/SwapPaths.hpp"
#include "QXUSwapHelper/BesideLocks.hpp"
#include "QXUSwapHelper/RestoreCommand.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"

namespace qx {

namespace fs = std::filesystem;

// How often a child with a time limit is looked at.
constexpr std::chrono::milliseconds kCapturePoll{50};
// The waits of the swap and restore fixtures: locks, and the restore's pid wait.
constexpr double kFixtureLockWait = 0.5;
constexpr double kFixtureRestoreWait = 1;

namespace {

// Adds the time from its making to its end to `total`.
struct Timed {
    // Held by reference, so the total has to outlive the timer. The fixtures make it a named local
    // at their top: its end then covers every way out, early returns included, while an unnamed
    // timer would end at once and add next to nothing.
    double& total;
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    // Counted in seconds: a fixture that took 250 ms adds 0.25. The steady clock keeps a change of
    // the system time out of the sum.
    ~Timed() { total += std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count(); }
};

}  // namespace

// Writes the identity file first, then the program if one is given, then the sentinel if asked
// for. The first failure noticed returns false and leaves what was already made. Nothing is
// cleared beforehand, so a call on an existing folder writes over these files and keeps the rest.
// No seal is made here: that is sign()'s step, and a scenario may leave it out.
bool SelfTest::bundle(const std::string& path, const std::string& id, const std::string& v, const std::string& b,
                      const std::optional<std::string>& executable, bool sentinel) {
    Timed timed{fixtures_};
    BundleIdentity identity{id, "Self-test", v, b};
    // The identity names the program by its last path part, and the copy below goes into bin/
    // under that same name, so the two agree: "/a/b/helper" gives "helper" and bin/helper.
    if (executable) identity.executable = SwapPaths::lastPart(*executable);
    std::error_code ec;
    fs::create_directories(path + "/bin", ec);
    fs::create_directories(path + "/share/orlen-player", ec);
    if (ec) return false;
    // A write result that tests true means failure, here and for the sentinel below.
    if (orlen::AtomicFile::write(path + "/" + BundleIdentity::kRelativePath, identity.json())) return false;
    if (executable) {
        const std::string program = path + "/bin/" + identity.executable;
        fs::copy_file(*executable, program, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
        // Set outright, so the copy can be started whatever mode the source file had.
        fs::permissions(program, fs::perms(0755), ec);
        if (ec) return false;
    }
    if (sentinel) {
        // The random UUID makes each sentinel differ, even between two bundles with the same path,
        // id and build, so snapshot() can tell a rewritten bundle from an untouched one.
        const std::string text = path + " " + id + " " + b + " " + orlen::Uuid::random().text() + "\n";
        if (orlen::AtomicFile::write(path + "/share/orlen-player/sentinel", text)) return false;
    }
    return true;
}

// Each call generates its own key pair, so two bundles sealed here are sealed with different keys.
// The result of Seal::seal tests true on failure, hence the negation: true from here means the
// bundle was sealed.
bool SelfTest::sign(const std::string& path) {
    Timed timed{fixtures_};
    return !Seal::seal(path, Seal::KeyPair::generate());
}

// Puts build 1 at `dest` and build 2 at `staged`, so a later buildOf(dest) of "2" shows that an
// install landed and "1" that it stayed put. Each bundle is written in full before it is sealed.
void SelfTest::signedBuilds(const std::string& dest, const std::string& staged, const std::string& id) {
    bundle(dest, id, "1.0", "1", helperCopy());
    bundle(staged, id, "2.0", "2", helperCopy());
    sign(dest);
    sign(staged);
}

// Takes names inside APPS, not paths. The order is the lock beside `dest`, then the shared lock,
// then the move; `locks` lives to the end of the call, so it spans the move. `v`, `b` and `id`
// describe the incoming bundle to the move, which gets them as its BundleInfo.
Outcome SelfTest::swap(const std::string& incoming, const std::string& dest, const std::string& v,
                       const std::string& b, const std::string& id) {
    Report& report = run_.report;
    HeldLocks locks(run_);
    const auto taken = BesideLocks::takeBesideLocks(run_, *apps_, {dest}, BesideLock::lock, kFixtureLockWait,
                                                    kFixtureLockWait, locks);
    if (auto refusal = BesideLocks::sideLockRefusal(taken, apps(dest))) {
        report.say(*refusal);
        // Scenarios tell the two apart: a lock that another swap kept past the half-second wait is
        // timedOut, and any other reason for not getting it is refused.
        return taken.kind == LockWait::Kind::anotherSwap ? Outcome::timedOut : Outcome::refused;
    }
    // The result is not tested here. What the attempt left in `locks` goes on to the move instead,
    // as the hints and the shared holder put into `ctx`.
    SharedLock::takeExclusive(run_, {apps(dest)}, locks);
    for (const auto& hint : locks.hints) report.say(hint);
    if (run_.rehearsal.twoRenames) {
        // The rehearsal's negative control: the exchange made as an install
        // of that build makes it, which these scenarios must catch.
        Report quiet(std::nullopt, report.role());
        // The move writes to `quiet`, and the lines it returns are then said in the run's own
        // report. An empty list means that both renames were made.
        const auto failed = twoRenamesMove(run_, *apps_, incoming, dest, quiet);
        for (const auto& line : failed) report.say(line);
        if (!failed.empty()) return Outcome::refused;
        report.say("put " + apps(incoming) + " at " + apps(dest) + " by two renames (rehearsal negative control)");
        return Outcome::done;
    }
    MoveContext ctx;
    ctx.hinted = !locks.hints.empty();
    ctx.sharedHolder = locks.sharedHolder();
    ctx.brief = kFixtureLockWait;
    ctx.longCap = kFixtureLockWait;
    return swapOpDetailed(run_, *apps_, incoming, dest, BundleInfo{id, v, b}, ctx, report).outcome;
}

// Runs the restore command in this process. `old` and `dest` are names inside APPS and become full
// paths here, while request() below expects full paths from its caller.
Outcome SelfTest::restore(const std::string& old, const std::string& dest, const std::string& id,
                          const std::optional<std::string>& team) {
    RestoreRequest r;
    r.old = apps(old);
    r.dest = apps(dest);
    r.id = id;
    r.team = team;
    r.pid = 0;
    r.wait = kFixtureRestoreWait;
    r.briefLock = kFixtureLockWait;
    r.longLock = kFixtureLockWait;
    return restoreCommand(run_, r, run_.report);
}

// The base request that scenarios adjust before use, as the gate timeline does with `relaunch`.
// The application id and the staged id are the same, so a scenario about differing ids has to
// change one of them itself.
InstallRequest SelfTest::request(const std::string& staged, const std::string& dest, const std::string& final,
                                 const std::string& id) const {
    InstallRequest r;
    r.pid = 0;
    r.wait = 180;
    r.staged = staged;
    r.dest = dest;
    // An empty `final` means the install keeps its name: dest APPS/S3 with "" ends at APPS/S3,
    // while dest APPS/G6 with APPS/G6x asks for a new name.
    r.final = final.empty() ? dest : final;
    r.appID = id;
    r.stagedID = id;
    r.relaunch = Relaunch::none;
    r.copyWait = 20;
    r.briefLock = kFixtureLockWait;
    r.longLock = kFixtureLockWait;
    r.registerCopy = false;
    return r;
}

// The command-line counterpart of request() for a child helper. It sets no lock wait, so a caller
// that needs a short one appends it.
std::vector<std::string> SelfTest::installArgs(const std::string& staged, const std::string& dest,
                                               const std::string& id) {
    return {"install", "--pid", "0", "--staged", staged, "--dest", dest, "--app-id", id, "--staged-id", id};
}

// Returns at the first kind of lock that was not taken, so the shared lock is tried only once the
// locks beside all the names are held. The locks go into the caller's `held` and so outlast this
// call.
LockWait SelfTest::lockIt(const std::vector<std::string>& names, HeldLocks& held) {
    auto taken = BesideLocks::takeBesideLocks(run_, *apps_, names, BesideLock::lock, kFixtureLockWait,
                                              kFixtureLockWait, held);
    if (taken.kind != LockWait::Kind::taken) return taken;
    std::vector<std::string> paths;
    for (const auto& name : names) paths.push_back(apps(name));
    return SharedLock::takeExclusive(run_, paths, held);
}

SelfTest::Captured SelfTest::capture(const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::string>& env) {
    // Zero seconds stands for no limit: the wait then lasts until the child ends.
    return captureWithin(0, program, args, env);
}

// The child writes to a file, not a pipe, so a talkative child cannot block on a full pipe while
// this process only waits for it. If the output file cannot be made or the child cannot be
// started, the result is a default Captured with no output.
SelfTest::Captured SelfTest::captureWithin(double seconds, const std::string& program,
                                           const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const std::string outputPath = scratch("capture-" + orlen::Uuid::random().text() + ".txt");
    auto output = orlen::FileSystem::openExclusive(outputPath, 0600);
    if (!output) return {};
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // A child helper started by root has every capability again: it meets
    // modes only when started without those that pass over them.
    if (modeOverrides_ && childrenMeetModes_)
        argv.insert(argv.begin(), std::begin(kWithoutModeOverrides), std::end(kWithoutModeOverrides));
    const int pid = orlen::ProcessStart::withOutput(argv, env, output.get());
    // The child has its own descriptor by now, so this one is closed before the wait.
    output.reset();
    Captured captured;
    if (pid < 0) {
        std::error_code ignored;
        fs::remove(outputPath, ignored);
        return captured;
    }
    if (seconds > 0) {
        // Whole milliseconds, with the fraction cut off: 0.5 gives 500.
        const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        if (auto status = orlen::ProcessStart::waitForExit(pid, limit, kCapturePoll))
            captured.status = *status;
        else {
            // 137, the status a shell reports for a process ended by signal 9. `killed` tells it
            // apart from a child that itself exited with 137.
            captured.status = 128 + 9;
            captured.killed = true;
        }
    } else {
        captured.status = orlen::ProcessStart::waitForExit(pid);
    }
    // Read only after the wait, so that it holds what the child wrote up to its end. A file that
    // cannot be read counts as empty output.
    captured.output = orlen::AtomicFile::read(outputPath).value_or("");
    std::error_code ignored;
    fs::remove(outputPath, ignored);
    return captured;
}

// The lock belongs to the returned object, so a scenario holds it by keeping the object and lets
// go by resetting it. Nothing is returned both when the file cannot be opened and when the lock is
// already taken; there is no waiting.
std::optional<orlen::FileLock> SelfTest::holdBeside(const std::string& name, orlen::FileLock::Kind kind) {
    orlen::FileLock::OpenOptions options;
    options.create = true;
    options.mode = 0600;
    options.followLinks = false;
    auto file = orlen::FileLock::openIn(apps_->handle(), name, options);
    if (!file || file->tryLock(kind) != 0) return std::nullopt;
    return file;
}

std::string SelfTest::unusableLockRoot(const std::string& name) const {
    const std::string shared = scratch(name);
    std::error_code ec;
    fs::create_directory(shared, ec);
    // Set after the folder is made, because the umask would have cut the mode given at its making.
    // 01777 is the sticky, world-writable mode that /tmp has.
    fs::permissions(shared, fs::perms(01777), ec);
    orlen::AtomicFile::write(shared + "/locks", "not a folder", 0644);
    return shared;
}

// Octal without a leading zero: 0644 gives "644" and 01777 gives "1777". A 32-bit value needs at
// most 11 digits and the closing zero, which fits in 16.
std::string SelfTest::modeText(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

std::string SelfTest::last() const {
    const auto& lines = run_.report.lines();
    return lines.empty() ? std::string() : lines.back();
}

// All fragments must stand in one and the same line. `from` is the number of lines taken before
// the step under test, so earlier messages cannot satisfy the check; if nothing was said since,
// the answer is false.
bool SelfTest::saidSince(std::size_t from, const std::vector<std::string>& fragments) const {
    const auto& lines = run_.report.lines();
    for (std::size_t i = from; i < lines.size(); ++i) {
        bool all = true;
        for (const auto& fragment : fragments) all = all && lines[i].find(fragment) != std::string::npos;
        if (all) return true;
    }
    return false;
}

std::string SelfTest::printed(const MarkerState& state) {
    const char* name = state.kind == MarkerState::Kind::resolved ? "resolved"
                       : state.kind == MarkerState::Kind::doubt  ? "doubt"
                                                                 : "none";
    return state.text.empty() ? std::string(name) : std::string(name) + "(\"" + state.text + "\")";
}

const char* SelfTest::kindName(Kind k) {
    return k == Kind::missing ? "missing" : k == Kind::realFolder ? "realFolder" : "other";
}

// Gives the leftover temporary files of one record as a single text to compare, such as ["a",
// "b"]. A folder that cannot be listed reads like one without leftovers: "[]".
std::string SelfTest::recordTemps(const std::string& name) const {
    const std::string prefix = recordFileName(name) + ".tmp.";
    std::vector<std::string> found;
    if (auto listing = apps_->handle().openFolder("."))
        if (auto names = listing->names())
            for (const auto& entry : *names)
                if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    // A folder lists its names in no fixed order; sorting keeps the text the same from run to run.
    std::sort(found.begin(), found.end());
    std::string text = "[";
    // The first entry finds only "[" in the text, size 1, and so gets no comma.
    for (const auto& entry : found) text += (text.size() > 1 ? ", \"" : "\"") + entry + "\"";
    return text + "]";
}

// The name has the prefix that recordTemps() looks for, and the content is a lone brace, like a
// record whose writing was cut short.
void SelfTest::plantRecordTemp(const std::string& name, const std::string& suffix, bool aged) const {
    const std::string path = apps_->at(recordFileName(name) + ".tmp." + suffix);
    orlen::AtomicFile::write(path, "{", 0600);
    // Dated two hours back, so a scenario has an old leftover without waiting for one.
    if (aged) orlen::FileTimes::setBoth(path, static_cast<std::int64_t>(std::time(nullptr)) - 7200);
}

// One line for each path, in the order given, a missing one included, so two snapshots can be
// compared as they are. The file id shows a folder exchanged for another with equal contents. The
// sentinel is encoded because its text ends in a newline, which would break the line.
std::vector<std::string> SelfTest::snapshot(const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    for (const auto& path : paths) {
        const Kind k = kind(path);
        const char* kindText = kindName(k);
        const auto id = fileID(path, false);
        const auto sentinel = k == Kind::realFolder
                                  ? orlen::FileSystem::readRegular(path + "/share/orlen-player/sentinel", 1 << 16)
                                  : std::nullopt;
        lines.push_back(path + " " + kindText + " " + (id ? id->description() : std::string("-")) + " " +
                        describe(info(path)) + " sentinel " +
                        (sentinel ? orlen::Base64::encode(orlen::asBytes(*sentinel)) : std::string("-")));
    }
    return lines;
}

std::string SelfTest::recordJSON(const std::string& dest, const std::string& other, const std::string& destID,
                                 const std::string& otherID) const {
    const orlen::json::Value object = {{"qxu-swap-record", 1}, {"op", "swap"},        {"folder", appsPath_},
                                       {"dest", dest},         {"other", other},      {"dest-id", destID},
                                       {"other-id", otherID}};
    return orlen::json::write(object, {.escapeSlash = true});
}

// Writes whatever fields the caller names, so unlike recordJSON() it can make a record with fields
// left out or odd. A field called "qxu-swap-record" replaces the 1 set at the start.
void SelfTest::rawRecord(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) {
    orlen::json::Value object = {{"qxu-swap-record", 1}};
    for (const auto& [key, value] : fields) object[key] = value;
    const std::string path = apps(recordFileName(name));
    orlen::AtomicFile::write(path, orlen::json::write(object, {.escapeSlash = true}));
    std::error_code ignored;
    fs::permissions(path, fs::perms(0644), ignored);
}

void SelfTest::unsquat(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string SelfTest::childResult(const Captured& child, std::size_t n) {
    if (child.killed) return "killed after 5 s";
    return "exit " + std::to_string(child.status) + ": " + child.output.substr(0, n);
}

// The XDG folders are set along with HOME because they take precedence over it: one inherited from
// the user would lead the child out of the scratch folder.
std::vector<std::string> SelfTest::childEnv() const {
    const std::string home = scratch("child-home");
    return {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CACHE_HOME=" + home + "/.cache",
            "XDG_CONFIG_HOME=" + home + "/.config"};
}

// Empty both when there is no readable bundle and when it names no build, so a comparison with an
// expected build fails in either case.
std::string SelfTest::buildOf(const std::string& path) {
    auto read = info(path);
    return read && read->build ? *read->build : std::string();
}

std::string SelfTest::idOf(const std::string& path) {
    auto read = info(path);
    return read && read->id ? *read->id : std::string();
}

// A path that does not exist counts as removed: remove_all then returns 0 without an error. Only a
// failure leads on to the second try.
void SelfTest::removePath(const std::string& path) {
    std::error_code ec;
    if (fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    // A folder a scenario left without write or search bits: opened up (its
    // links never followed), then removed again.
    std::error_code walk, ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
    // The top folder has to be opened up before this line, since making the iterator already reads
    // it. Inside the loop each folder gets its bits before the increment, which is what steps down
    // into it.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, walk);
         !walk && it != fs::recursive_directory_iterator(); it.increment(walk))
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

// The result is dropped, so a caller that depends on the move has to look at the paths afterwards.
void SelfTest::movePath(const std::string& from, const std::string& to) {
    orlen::FileSystem::renameNoReplace(from, to);
}

int SelfTest::start(const std::vector<std::string>& argv) { return orlen::ProcessStart::quiet(argv); }

// A failed start gives a negative pid, and for a signal, numbers of 0 and below mean whole groups
// of processes, so they stop here. The wait afterwards has no limit; once it returns, the child no
// longer runs from its bundle.
void SelfTest::stop(int pid) {
    if (pid <= 0) return;
    orlen::Process::terminate(pid);
    orlen::ProcessStart::waitForExit(pid);
}

// Puts the state of a record into one word or text for comparing: the operation of a complete
// record, such as "swap", the reader's own text for an unreadable or malformed one, and "none"
// when there is no record.
std::string SelfTest::recordBox(const std::string& name) {
    const auto read = readMarker(run_, *apps_, name);
    switch (read.kind) {
        case MarkerRead::Kind::complete:
            return read.marker.op;
        case MarkerRead::Kind::unreadable:
        case MarkerRead::Kind::malformed:
            return read.text;
        case MarkerRead::Kind::absent:
            break;
    }
    return "none";
}

}  // namespace qx
