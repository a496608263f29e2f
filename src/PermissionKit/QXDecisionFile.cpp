/*
 * Writes the wizard's decisions to a log file without making the caller wait for the disk. A
 * decision becomes one line of JSON on the calling thread, joins a list guarded by a mutex, and a
 * job on the serial queue takes everything in that list and rewrites the file under a lock shared
 * with other processes. The first-seen and login times are kept after their first use and have no
 * lock of their own, so they belong to the thread that appends. Flushing posts a marker behind the
 * earlier jobs and waits for it.
 */
#include "PermissionKit/QXDecisionFile.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Core/Json.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/Log.hpp"
#include "Platform/LoginClock.hpp"
#include "Platform/Process.hpp"

namespace qx {

namespace fs = std::filesystem;
using orlen::json::Value;

namespace {

// Drops the fraction towards zero: 12.9 becomes 12.
std::int64_t wholeSeconds(double seconds) { return static_cast<std::int64_t>(seconds); }

}  // namespace

QXDecisionFile::QXDecisionFile(Services services) : s_(std::move(services)) {}

QXDecisionFile::~QXDecisionFile() = default;

fs::path QXDecisionFile::file() const { return s_.state.besideRecord(fileName); }

bool QXDecisionFile::thisCopyMayStore() const {
    const orlen::AppIdentity& me = s_.identity;
    return QXSurvivalCore::mayWriteRecord(me.bundlePath, me.resolvedPath, me.arguments, me.home);
}

double QXDecisionFile::buildFirstSeen() {
    if (firstSeen_) return *firstSeen_;
    // A build without a number still gets a key of its own, with "?" in the number's place.
    const std::string build = s_.identity.build.empty() ? "?" : s_.identity.build;
    const auto firstSeen = PermissionKitSettings::buildFirstSeen.at(s_.wizard.product().slug + "." + build);
    const double stored = firstSeen.read(s_.store);
    // Zero or less counts as not stored.
    if (stored > 0) {
        firstSeen_ = stored;
    } else {
        firstSeen_ = s_.clock.wall();
        // Other copies keep the time in this object only, so a trial run elsewhere does not fix
        // the date for the installed copy.
        if (thisCopyMayStore()) firstSeen.write(s_.store, *firstSeen_);
    }
    return *firstSeen_;
}

std::optional<double> QXDecisionFile::secondsSinceLogin(double now) {
    // A separate flag is needed because loginTime_ stays empty when no login time is found;
    // without it every decision would ask again.
    if (!loginAsked_) {
        loginAsked_ = true;
        loginTime_ = s_.login.loginTime();
    }
    return orlen::LoginClock::since(loginTime_, now);
}

// The checks come first, so a copy that does not log also never reaches buildFirstSeen, which may
// write to the preference store.
void QXDecisionFile::append(const std::string& decision, const std::map<std::string, bool>& readings) {
    if (s_.wizard.isCLIQuestion() || s_.state.isOverridden()) return;
    const orlen::AppIdentity& me = s_.identity;
    const auto kind = QXSurvivalCore::writerKind(me.bundlePath, me.resolvedPath, me.arguments, me.home);
    if (kind == QXSurvivalCore::WriterKind::buildCopy || kind == QXSurvivalCore::WriterKind::toolRun) return;

    // One reading of the clock serves the whole line, so its time stamp and the seconds counted
    // from it agree.
    const double now = s_.clock.wall();
    Value line = {
        {"at", QXPermissionState::internetTime(now)},
        {"build", me.versionAndBuild()},
        {"decision", std::string(orlen::unicode::graphemePrefix(decision, decisionCharacters))},
        {"held_once", std::vector<std::string>(s_.state.storedHeldOnce().begin(), s_.state.storedHeldOnce().end())},
        {"path", me.bundlePath},
        {"pid", orlen::Process::id()},
        {"prior", s_.wizard.priorRecordReason()},
        {"readings", Value::object()},
        {"s_since_build_first_seen", wholeSeconds(now - buildFirstSeen())},
        {"s_uptime", wholeSeconds(orlen::AppIdentity::uptime().value_or(now - orlen::Clock::bootWall()))},
        {"writer_kind", QXSurvivalCore::rawValue(QXSurvivalCore::writerKind(me.bundlePath, std::nullopt, me.arguments, me.home))},
    };
    for (const auto& [id, reading] : readings) line["readings"][id] = reading;
    // Facts that are not known leave their key out, so a reader can tell unknown from zero
    // seconds.
    if (auto since = secondsSinceLogin(now)) line["s_since_login"] = wholeSeconds(*since);
    if (me.launchTime) line["s_since_start"] = wholeSeconds(now - *me.launchTime);
    if (s_.wizard.isTestMachine()) line["test_mac"] = true;

    std::string text;
    try {
        text = orlen::json::write(line, {.escapeSlash = true});
    } catch (const std::invalid_argument&) {
        return;  // not UTF-8: nothing to log
    }
    const fs::path path = file();
    if (path.empty()) return;
    {
        // Held only for the push. The file work happens outside this lock, so an append does not
        // wait for a slow disk or another process.
        std::lock_guard<std::mutex> hold(waitingLock_);
        waiting_.push_back({path, std::move(text), s_.keepLines});
    }
    // Every append posts a job, but one job may take the lines of several; the later ones then
    // find the list empty and do nothing.
    queue_.post([this] { drain(); });
}

void QXDecisionFile::drain() {
    std::vector<Waiting> taken;
    {
        std::lock_guard<std::mutex> hold(waitingLock_);
        taken.swap(waiting_);
    }
    // Joins only neighbours with the same file and limit, which keeps the lines in order: A, A, B
    // takes two rewrites, A, B, A takes three. Only the text is moved out of an entry, so its file
    // and limit can still be compared and passed on.
    for (std::size_t from = 0; from < taken.size();) {
        std::size_t to = from;
        std::vector<std::string> lines;
        while (to < taken.size() && taken[to].file == taken[from].file && taken[to].keep == taken[from].keep)
            lines.push_back(std::move(taken[to++].line));
        appendLines(taken[from].file, lines, taken[from].keep);
        from = to;
    }
}

void QXDecisionFile::appendLines(const fs::path& path, const std::vector<std::string>& lines, std::size_t keep) {
    if (lines.empty()) return;
    const fs::path folder = path.parent_path();
    // The lock sits on a file of its own because the log is replaced at each write; a lock on the
    // log would stay with the old file.
    auto lock = orlen::FileLock::open(folder / lockName, {.create = true, .exclusive = false, .mode = 0600, .followLinks = false});
    // Only a lock still held elsewhere after the wait drops the lines. If the lock file cannot be
    // opened, the write goes ahead without it.
    if (lock && lock->lockWithin(orlen::FileLock::Kind::exclusive, lockWaitSeconds, 0.01) == EWOULDBLOCK) {
        orlen::Log::line(busyLine);
        return;
    }
    // The read must come after the lock: lines another process added in between would otherwise be
    // lost in the rewrite.
    QXPermissionState::Read read = QXPermissionState::readCapped(path);
    if (read.state == QXPermissionState::Read::State::read && !orlen::unicode::isValidUTF8(read.bytes))
        read.state = QXPermissionState::Read::State::unreadable;
    if (read.state == QXPermissionState::Read::State::unreadable) {
        // Kept for whoever looks into it; the log starts anew.
        std::error_code ec;
        fs::rename(path, folder / unreadableName, ec);
        // Without the rename the new log would overwrite the unreadable one, so the lines are
        // given up instead.
        if (ec) orlen::Log::line("permissions: the decision log is unreadable and could not be set aside; line not written");
        if (ec) return;
        read.bytes.clear();
    }
    std::string text = std::move(read.bytes);
    // Each result is the input for the next line, so the limit holds after every line and the
    // newest stay at the end.
    for (const std::string& line : lines) text = QXSurvivalCore::trimmed(text, line, keep);
    // A diagnostic log: replaced whole and atomically, without waiting for the disk.
    orlen::AtomicFile::replace(path, text, {.mode = 0600, .createFolders = false, .durable = false});
}

bool QXDecisionFile::flush(double seconds) {
    // On the queue itself the marker could not run until this call returned, so waiting would only
    // use up the time.
    if (queue_.onQueue()) return true;
    struct Done {
        std::mutex lock;
        std::condition_variable ran;
        bool done = false;
    };
    // Shared with the job because a wait that times out returns first, and the marker still needs
    // the mutex and flag when it runs later.
    auto done = std::make_shared<Done>();
    queue_.post([done] {
        std::lock_guard<std::mutex> hold(done->lock);
        done->done = true;
        done->ran.notify_all();
    });
    std::unique_lock<std::mutex> hold(done->lock);
    // The predicate covers a marker that ran before the wait began as well as spurious wake-ups.
    return done->ran.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return done->done; });
}

}  // namespace qx
