/*
 * Decides at launch which earlier sessions ended without a clean mark, offers them to the caller's
 * callback and then records the running session. begin has to come first: it takes the lock and
 * sets the current session, and heartbeat and markClean write nothing without both. The ledger,
 * the kept list and the new marker are written in that order, so a failure partway leaves the old
 * marker in place and the next launch looks at the same session again.
 */
#include "OrlenDiagnostics/DiagMarker.hpp"

#include <algorithm>
#include <cerrno>

#include "Core/Uuid.hpp"
#include "OrlenDiagnostics/DiagFiles.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> textMember(const json::Value& object, const char* key) {
    return json::stringMember(object, key);
}

std::vector<DiagMarker::Session> readSessions(const fs::path& url) {
    auto doc = DiagFiles::readJson(url);
    if (!doc || !doc->is_array()) {
        // A file that is merely missing, as on a first launch, also comes this way; there is then
        // nothing to move.
        DiagFiles::setAsideUnusable(url);
        return {};
    }
    std::vector<DiagMarker::Session> out;
    for (const auto& item : *doc) {
        auto session = DiagMarker::Session::from(item);
        if (!session) {
            // One bad entry gives up the whole list. Skipping just that entry would let the next
            // rewrite of the list drop it for good, whereas the file set aside still holds all of
            // them.
            DiagFiles::setAsideUnusable(url);
            return {};
        }
        out.push_back(std::move(*session));
    }
    return out;
}

}  // namespace

json::Value DiagMarker::Session::document() const {
    return {{"aliveAt", aliveAt}, {"appBuild", appBuild}, {"appVersion", appVersion},
            {"clean", clean},     {"id", id},             {"startedAt", startedAt}};
}

// All six members must be present with the right type. A session without an id could not be
// matched against the ledger, and one without its times would have no length, so a partial one
// counts as none.
std::optional<DiagMarker::Session> DiagMarker::Session::from(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    auto started = value.find("startedAt");
    auto alive = value.find("aliveAt");
    auto clean = value.find("clean");
    if (started == value.end() || alive == value.end() || clean == value.end() || !clean->is_boolean())
        return std::nullopt;
    auto startedAt = DiagFiles::timeValue(*started);
    auto aliveAt = DiagFiles::timeValue(*alive);
    auto id = textMember(value, "id");
    auto version = textMember(value, "appVersion");
    auto build = textMember(value, "appBuild");
    if (!startedAt || !aliveAt || !id || !version || !build) return std::nullopt;
    return Session{*id, *startedAt, *aliveAt, clean->get<bool>(), *version, *build};
}

json::Value DiagMarker::Ledger::document() const {
    json::Value doc = {{"handled", handled}};
    // Left out rather than written as null when there has been no automatic report; from accepts
    // both forms.
    if (lastAutoReportAt) doc["lastAutoReportAt"] = *lastAutoReportAt;
    return doc;
}

std::optional<DiagMarker::Ledger> DiagMarker::Ledger::from(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    auto handled = value.find("handled");
    if (handled == value.end() || !handled->is_array()) return std::nullopt;
    Ledger ledger;
    for (const auto& id : *handled) {
        if (!id.is_string()) return std::nullopt;
        ledger.handled.push_back(id.get<std::string>());
    }
    if (auto last = value.find("lastAutoReportAt"); last != value.end() && !last->is_null()) {
        auto at = DiagFiles::timeValue(*last);
        // A time that is present but unusable rejects the whole ledger; begin then sets the file
        // aside and goes on with an empty one.
        if (!at) return std::nullopt;
        ledger.lastAutoReportAt = *at;
    }
    return ledger;
}

std::string DiagMarker::text(const Start& start) {
    if (std::holds_alternative<Started>(start)) return "started";
    if (auto* unavailable = std::get_if<Unavailable>(&start)) return "unavailable(\"" + unavailable->sentence + "\")";
    return "secondInstance";
}

DiagMarker::DiagMarker(fs::path dir, DiagSabotage sabotage) : dir_(std::move(dir)), sabotage_(sabotage) {}

bool DiagMarker::write(const json::Value& value, const fs::path& url, const DiagSabotage& sabotage, bool durable) {
    return DiagFiles::writeJson(url, value, sabotage, {.makeFolder = false, .durable = durable});
}

DiagMarker::Start DiagMarker::begin(double now, const DiagIdentity& version, bool autoReportOn, const Queue& queue,
                                    bool stopBeforeNewSession) {
    // The folder, private even when an earlier run made it wider.
    if (!DiagFiles::makeFolder(dir_, sabotage_)) return Unavailable{"cannot create the diagnostics folder"};
    if (!sabotage_.spoolPermissionsDefault) {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
    }

    // The lock: one process at a time owns the folder.
    int error = 0;
    auto lock = FileLock::open(dir_ / lockFile, {.create = true, .mode = 0600, .followLinks = false}, &error);
    if (!lock) return Unavailable{"cannot open the lock file (errno " + std::to_string(error) + ")"};
    if (int failed = lock->tryLock(FileLock::Kind::exclusive); failed != 0) {
        // Only this error means that another process holds the lock. Other errors say nothing
        // about a second copy, so they are reported as unavailable.
        if (failed == EWOULDBLOCK) return SecondInstance{};
        return Unavailable{"flock failed (errno " + std::to_string(failed) + ")"};
    }
    // Stored only once the lock is held, so holdsLock stays false for a second instance. Later
    // failures in begin return without giving the lock back; release does that.
    lock_ = std::move(lock);

    // The candidates: kept sessions first, then the last one unless
    // it ended cleanly or is kept already.
    std::vector<Session> kept;
    if (!sabotage_.unsentSessionNotKept) kept = readSessions(dir_ / unsentFile);
    std::optional<Session> last;
    if (auto doc = DiagFiles::readJson(dir_ / sessionFile)) last = Session::from(*doc);
    if (!last) DiagFiles::setAsideUnusable(dir_ / sessionFile);
    std::vector<Session> candidates = kept;
    // A launch that kept a session and then stopped before writing a new marker leaves that
    // session in both files. The id test keeps it from being offered twice.
    if (last && !last->clean &&
        std::none_of(candidates.begin(), candidates.end(), [&](const Session& s) { return s.id == last->id; }))
        candidates.push_back(*last);

    // Each candidate overwrites this, so the caller learns about the last one only. The previous
    // run's session is added last, so it is the one reported whenever it is a candidate.
    std::optional<Previous> previous;
    if (!candidates.empty()) {
        // The ledger of sessions already handled.
        Ledger ledger;
        std::optional<Ledger> stored;
        if (auto doc = DiagFiles::readJson(dir_ / ledgerFile)) stored = Ledger::from(*doc);
        if (stored) ledger = std::move(*stored);
        else DiagFiles::setAsideUnusable(dir_ / ledgerFile);
        bool ledgerChanged = false;
        std::vector<Session> retry;
        auto handle = [&](const std::string& id) {
            ledger.handled.push_back(id);
            // The oldest ids go first: with 33 ids, 33 - 32 = 1 is erased from the front.
            if (ledger.handled.size() > maxHandled)
                ledger.handled.erase(ledger.handled.begin(),
                                     ledger.handled.begin() + static_cast<std::ptrdiff_t>(ledger.handled.size() - maxHandled));
            ledgerChanged = true;
        };

        // The first matching rule decides.
        for (const Session& candidate : candidates) {
            const bool known =
                std::find(ledger.handled.begin(), ledger.handled.end(), candidate.id) != ledger.handled.end();
            if (known && !sabotage_.dedupeOff) {
                previous = Previous{candidate, "already-handled"};
                continue;
            }
            if (!autoReportOn) {
                // Entered as handled although nothing was sent, so switching reports on later does
                // not send a report for a session that ended while they were off.
                handle(candidate.id);
                previous = Previous{candidate, "switch-off"};
                continue;
            }
            // A last report later than now (the clock was set back) holds nothing.
            if (!sabotage_.breakerOff && ledger.lastAutoReportAt && now >= *ledger.lastAutoReportAt &&
                now - *ledger.lastAutoReportAt < breakerWindow) {
                // The breaker drops the session for good instead of putting it off: it is entered
                // in the ledger and not added to the retry list.
                handle(candidate.id);
                previous = Previous{candidate, "breaker"};
                continue;
            }
            const Previous offered{candidate, std::nullopt};
            if (queue && queue(offered)) {
                // Set inside the loop, so it also holds back the candidates that follow. After one
                // report the next candidate sees now - now = 0, which is below 86,400, and ends as
                // "breaker" unless the breaker is off.
                ledger.lastAutoReportAt = now;
                handle(candidate.id);
                previous = offered;
            } else {
                // Not entered in the ledger, since a handled id would be skipped at the next
                // launch. A missing callback counts as a refusal.
                retry.push_back(candidate);
                previous = Previous{candidate, "unsent"};
            }
        }

        // The ledger, then the kept list.
        if (ledgerChanged && !write(ledger.document(), dir_ / ledgerFile, sabotage_))
            return Unavailable{"cannot write the report ledger"};
        if (!sabotage_.unsentSessionNotKept) {
            auto ids = [](const std::vector<Session>& list) {
                std::vector<std::string> out;
                for (const auto& s : list) out.push_back(s.id);
                return out;
            };
            // Comparing ids is enough, because retry holds unchanged copies of the candidates. An
            // unchanged list costs no write; an empty one removes the file.
            if (ids(retry) != ids(kept)) {
                if (retry.empty()) {
                    std::error_code ec;
                    fs::remove(dir_ / unsentFile, ec);
                } else {
                    // Four kept sessions and the last one can make five; the oldest is then given
                    // up.
                    if (retry.size() > maxUnsent)
                        retry.erase(retry.begin(), retry.begin() + static_cast<std::ptrdiff_t>(retry.size() - maxUnsent));
                    json::Value list = json::Value::array();
                    for (const auto& s : retry) list.push_back(s.document());
                    if (!write(list, dir_ / unsentFile, sabotage_))
                        return Unavailable{"cannot keep the session whose report could not be spooled"};
                }
            }
        }
    }

    // The new session.
    if (stopBeforeNewSession) return Started{previous};
    // Starts unclean, so an ending that never reaches markClean needs no further write to be
    // noticed at the next launch.
    Session fresh{Uuid::random().text(), now, now, false, version.appVersion, version.appBuild};
    // Not flushed at launch (it is written whole): the marker tells of this
    // process's end, which a crash does not lose; the first heartbeat flushes it.
    if (!write(fresh.document(), dir_ / sessionFile, sabotage_, false))
        return Unavailable{"cannot write the session marker"};
    current_ = std::move(fresh);
    return Started{previous};
}

void DiagMarker::rewriteCurrent(double now, bool clean) {
    // After release another process may own the folder, so nothing may be written without the
    // lock. The current session is also empty when begin stopped before making a new one.
    if (!lock_ || !current_) return;
    Session next = *current_;
    next.aliveAt = now;
    // Only ever sets the mark. A heartbeat that comes after markClean copies the true value and
    // keeps it.
    if (clean) next.clean = true;
    // Memory follows the disk: after a failed write the old values stay, and the next call starts
    // from them again.
    if (write(next.document(), dir_ / sessionFile, sabotage_, true)) current_ = std::move(next);
}

void DiagMarker::heartbeat(double now) { rewriteCurrent(now, false); }

void DiagMarker::markClean(double now) {
    if (sabotage_.markerCleanupBroken) return;
    rewriteCurrent(now, true);
}

// Call markClean before this. Afterwards it writes nothing, and the session would read as unclean
// at the next launch.
void DiagMarker::release() {
    if (!lock_) return;
    lock_->unlock();
    lock_.reset();
}

}  // namespace orlen
