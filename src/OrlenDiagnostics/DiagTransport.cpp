/*
 * Uploads spooled reports one at a time through a launched uploader and turns the end of each
 * upload into an outcome for the waiters and onOutcome_. Public calls hand their work to the
 * serial queue q_; the methods ending in Locked run there and share their state without a mutex.
 * drainLocked picks a report, startUploadLocked writes its task to the journal and launches the
 * uploader, and the ".done" file leads through journalChanged to completeLocked, which drains
 * again. Until activate has opened the session, nothing is sent.
 */
#include "OrlenDiagnostics/DiagTransport.hpp"

#include <chrono>

#include "Core/Uuid.hpp"
#include "OrlenDiagnostics/DiagCode.hpp"
#include "OrlenDiagnostics/DiagRequest.hpp"
#include "OrlenDiagnostics/UploaderLaunch.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// Back-off deadlines use the steady clock, so setting the system time neither shortens nor
// stretches a wait. The values mean nothing to another process and are not stored.
double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// rfind with position 0 can match only at the start, so this is a prefix test.
bool isAutomaticName(const std::string& name) { return name.rfind("unclean-", 0) == 0; }

// The support code of a 201 reply: a JSON object whose "code" is a string.
enum class ReplyKind { validCode, objectWithCode, other };
// Fills `code` only for validCode. {"code": 5} is objectWithCode, while {}, {"a": 1} and text that
// does not parse are other; completeLocked rejects the first as malformed but normally retries the
// rest.
ReplyKind readReply(const std::string& reply, const DiagSabotage& sabotage, std::string& code) {
    auto value = json::parse(reply);
    if (!value || !value->is_object() || value->empty()) return ReplyKind::other;
    auto it = value->find("code");
    if (it == value->end()) return ReplyKind::other;
    if (it->is_string() && DiagCode::isValid(it->get<std::string>(), sabotage)) {
        code = it->get<std::string>();
        return ReplyKind::validCode;
    }
    return ReplyKind::objectWithCode;
}

}  // namespace

// The object has to be owned by a shared_ptr, because the public calls use shared_from_this, which
// throws without such an owner.
std::shared_ptr<DiagTransport> DiagTransport::make(Config config, DiagOutbox outbox, CodeStore codes, Now now,
                                                   Consent automaticReportsAllowed, OnOutcome onOutcome) {
    return std::make_shared<DiagTransport>(Passkey{}, std::move(config), std::move(outbox), std::move(codes),
                                           std::move(now), std::move(automaticReportsAllowed), std::move(onOutcome));
}

DiagTransport::DiagTransport(Passkey, Config config, DiagOutbox outbox, CodeStore codes, Now now, Consent consent,
                             OnOutcome onOutcome)
    : config_(std::move(config)),
      outbox_(std::move(outbox)),
      codes_(std::move(codes)),
      now_(std::move(now)),
      automaticReportsAllowed_(std::move(consent)),
      onOutcome_(std::move(onOutcome)),
      q_(queueName) {}

DiagTransport::~DiagTransport() {
    // No completion is heard once destruction began; jobs still queued find
    // no transport.
    monitor_.reset();
}

bool DiagTransport::isReportName(const std::string& name) { return DiagOutbox::validName(name); }

// journal_ is set on the queue, so it is read there too. The path is empty before a successful
// activation.
fs::path DiagTransport::journalFolder() const {
    fs::path folder;
    const_cast<SerialQueue&>(q_).sync([&] { folder = journal_ ? journal_->dir() : fs::path(); });
    return folder;
}

void DiagTransport::activate(std::function<void()> completion) {
    q_.post([self = shared_from_this(), completion = std::move(completion)] { self->activateLocked(completion); });
}

// The waiter is registered in the same job that drains, so an outcome reached at once, such as a
// blocked report, still finds it. Several waiters may gather under one name, and the next outcome
// for that name tells them all.
void DiagTransport::send(const std::string& name, Waiter waiter) {
    q_.post([self = shared_from_this(), name, waiter = std::move(waiter)]() mutable {
        if (waiter) self->waiters_[name].push_back(std::move(waiter));
        self->drainLocked();
    });
}

void DiagTransport::drain() {
    q_.post([self = shared_from_this()] { self->drainLocked(); });
}

void DiagTransport::onQueue(std::function<void()> work) {
    q_.post([self = shared_from_this(), work = std::move(work)] { work(); });
}

// Cancels the running uploads of automatic reports, then drains, which withholds the automatic
// reports still waiting. One that is in flight or held is left to completeLocked.
void DiagTransport::automaticReportsTurnedOff() {
    q_.post([self = shared_from_this()] {
        if (self->session_ && !self->config_.sabotage.heldNotCancelled) {
            for (auto& entry : self->journal_->entries()) {
                if (entry.state != UploadJournal::State::running || !isReportName(entry.description)) continue;
                if (self->spooledReason(entry.description) == DiagReason::uncleanExit)
                    self->journal_->cancel(entry.id);
            }
        }
        self->drainLocked();
    });
}

// Without `cancelling` the running uploaders go on, and their journal entries are there for a
// later activation to adopt. activated_ stays true, so activating this object again only calls the
// completion.
void DiagTransport::invalidate(bool cancelling) {
    q_.sync([this, cancelling] {
        if (!session_) return;
        if (cancelling)
            for (auto& entry : journal_->entries())
                if (entry.state == UploadJournal::State::running) journal_->cancel(entry.id);
        monitor_.reset();
        session_ = false;
    });
}

// Only names of the form "<id>.done" with a valid id go further; other changes in the folder are
// ignored. The job holds a weak pointer, so a waiting completion does not keep the transport
// alive.
void DiagTransport::journalChanged(const std::string& fileName) {
    const fs::path name(fileName);
    if (name.extension() != ".done") return;
    const std::string id = name.stem().string();
    if (!UploadJournal::validId(id)) return;
    q_.post([weak = weak_from_this(), id] {
        if (auto self = weak.lock()) self->completeLocked(id);
    });
}

// Opens the journal and adopts what it holds before the first drain, so that drain already knows
// which reports have an upload under way. The completion is called on every path, also when
// nothing is activated.
void DiagTransport::activateLocked(const std::function<void()>& completion) {
    auto finish = [&] {
        if (completion) completion();
    };
    if (activated_) return finish();
    // A refused endpoint leaves session_ false, so every later drain returns at once and the
    // reports stay spooled.
    if (!DiagEndpoint::isAllowed(config_.endpoint.url, config_.running.productionURL)) return finish();
    activated_ = true;

    fs::path folder = config_.journal;
    if (config_.sabotage.sessionPerLaunch) folder += "." + Uuid::random().text();
    journal_.emplace(folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // create_directories leaves the mode of an existing folder alone, so owner-only access is set
    // on each activation.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    // Set up before the entries are read below, so an upload that ends between the two steps is
    // still noticed.
    monitor_ = std::make_unique<FolderMonitor>(folder, "orlen.diag.journal",
                                               [this](const std::string& file) { journalChanged(file); });
    session_ = true;

    // Adoption: the uploads an earlier process left.
    std::vector<std::string> finished;
    for (auto& entry : journal_->entries()) {
        if (!isReportName(entry.description)) continue;
        const std::string& name = entry.description;
        const bool running = entry.state == UploadJournal::State::running;
        // A held name is skipped by drainLocked. Without this, a report whose earlier upload still
        // runs, or whose result is not yet handled, would be sent a second time.
        if (running || !config_.sabotage.finishedTasksNotHeld) daemonHeld_.insert(name);
        if (!running) {
            finished.push_back(entry.id);
            continue;
        }
        // A report the user asked for goes on regardless of the consent for automatic ones, which
        // is asked again here because it may have changed since the upload began.
        const bool mayGoOn = spooledReason(name) == DiagReason::userRequest || automaticReportsAllowed_() ||
                             config_.sabotage.consentNotChecked;
        if (!mayGoOn) {
            if (!config_.sabotage.heldNotCancelled) journal_->cancel(entry.id);
            continue;
        }
        // The first running upload that may go on takes the single slot; further ones are only
        // held. `false` marks it as not started by this object, which lets sweepLocked free the
        // slot once it no longer runs.
        if (!inFlight_) inFlight_ = InFlight{name, entry.id, false};
    }
    drainLocked();
    finish();
    // Completions that were waiting are delivered after the activation, as
    // new ones are.
    for (auto& id : finished)
        q_.post([weak = weak_from_this(), id] {
            if (auto self = weak.lock()) self->completeLocked(id);
        });
    armSweepLocked();
}

// The journal is looked at again every `sweepDelay` seconds while an upload
// runs or is held: an uploader can end without a word (killed, out of
// memory), and nothing in the folder changes when it does.
void DiagTransport::armSweepLocked() {
    // One timer at a time. The flag is cleared before the sweep runs, so the sweep can arm the
    // next one.
    if (sweepArmed_) return;
    sweepArmed_ = true;
    q_.postAfter(config_.running.sweepDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->sweepArmed_ = false;
            self->sweepFromJournalLocked();
        }
    });
}

// An unlocked task without a completion is judged dead only once its file is
// older than the sweep's delay: an uploader just launched has not taken its
// lock yet.
bool DiagTransport::diedLongAgo(const std::string& id) const {
    std::error_code ec;
    const auto written = fs::last_write_time(journal_->taskPath(id), ec);
    // A task file whose time cannot be read counts as old, so its entry is not left waiting for
    // ever.
    if (ec) return true;
    return std::chrono::duration<double>(fs::file_time_type::clock::now() - written).count() >=
           config_.running.sweepDelay;
}

void DiagTransport::sweepFromJournalLocked() {
    if (!session_) return;
    std::set<std::string> live;
    for (auto& entry : journal_->entries()) {
        if (entry.state == UploadJournal::State::running) {
            if (!entry.description.empty()) live.insert(entry.description);
        } else if (entry.state == UploadJournal::State::completed ||
                   (entry.state == UploadJournal::State::died && diedLongAgo(entry.id))) {
            // A completion the folder monitor did not bring, or an uploader
            // that ended without a word (an error without an answer).
            const std::string id = entry.id;
            q_.post([weak = weak_from_this(), id] {
                if (auto self = weak.lock()) self->completeLocked(id);
            });
        }
    }
    sweepLocked(live);
    // The timer is renewed only while an upload is in flight or held; otherwise it rests until
    // startUploadLocked arms it.
    if (session_ && (inFlight_ || !daemonHeld_.empty())) armSweepLocked();
}

void DiagTransport::sweepLocked(const std::set<std::string>& live) {
    std::set<std::string> kept;
    for (auto& name : daemonHeld_)
        if (live.contains(name)) kept.insert(name);
    daemonHeld_ = std::move(kept);
    // An adopted upload that no longer runs gives up the slot here. One started by this object
    // keeps it until completeLocked has judged its result, or the same report could be uploaded
    // twice.
    if (inFlight_ && !live.contains(inFlight_->name) && (!inFlight_->ours || config_.sabotage.orphanSweepClearsOwn))
        inFlight_.reset();
    drainLocked();
}

// The spooled reason counts first. Once the report has left the outbox its name decides:
// "unclean-" at the start means an automatic report, anything else a user's request.
DiagReason DiagTransport::spooledReason(const std::string& name) const {
    if (auto item = outbox_.item(name)) return item->meta.reason;
    return isAutomaticName(name) ? DiagReason::uncleanExit : DiagReason::userRequest;
}

// The waiters are taken out of the map before they are called, so each is told once and may change
// waiters_ without harm to the loop. savedForRetry is not final and goes to waiters only; since
// they are gone afterwards, the later final outcome reaches just onOutcome_ unless send adds a new
// waiter.
void DiagTransport::tell(const std::string& name, DiagReason reason, const SendOutcome& outcome) {
    if (auto it = waiters_.find(name); it != waiters_.end()) {
        auto waiting = std::move(it->second);
        waiters_.erase(it);
        for (auto& waiter : waiting) waiter(outcome);
    }
    if (outcome.kind != SendOutcome::Kind::savedForRetry && onOutcome_) onOutcome_(name, reason, outcome);
}

void DiagTransport::removeAndTell(const std::string& name, DiagReason reason, const SendOutcome& outcome) {
    outbox_.remove(name);
    tell(name, reason, outcome);
}

// These reports were delivered, but their support code could not be recorded. Each drain tries
// again, with the code kept in the outbox or else the one in received_, and the report is removed
// only once the record succeeds.
void DiagTransport::saveReceivedCodesLocked() {
    for (auto& item : outbox_.items()) {
        std::optional<std::string> code = item.meta.code;
        if (!code)
            if (auto it = received_.find(item.name); it != received_.end()) code = it->second;
        if (!code) continue;
        if (codes_.record(*code, item.meta.reason, now_())) {
            outbox_.remove(item.name);
            received_.erase(item.name);
        }
    }
}

// Leaves alone automatic reports that already have a code, since they were delivered, and those
// held or in flight, whose end completeLocked judges.
void DiagTransport::withholdAutomaticLocked() {
    if (config_.sabotage.consentNotChecked || automaticReportsAllowed_()) return;
    for (auto& item : outbox_.items()) {
        if (item.meta.reason != DiagReason::uncleanExit || item.meta.code || received_.contains(item.name) ||
            daemonHeld_.contains(item.name) || (inFlight_ && inFlight_->name == item.name))
            continue;
        notBefore_.erase(item.name);
        removeAndTell(item.name, DiagReason::uncleanExit, SendOutcome::withheld());
    }
}

// Codes are saved and consent is applied even while an upload runs; only the search for the next
// report needs a free slot. The loop ends at the first upload started, and reports it drops or
// blocks on the way do not stop it.
void DiagTransport::drainLocked() {
    if (!session_) return;
    saveReceivedCodesLocked();
    withholdAutomaticLocked();
    if (inFlight_) return;
    const double present = steadyNow();
    for (auto& item : outbox_.items()) {
        const std::string& name = item.name;
        if (daemonHeld_.contains(name)) continue;
        if (item.meta.code || received_.contains(name)) continue;
        if (item.meta.attempts >= DiagOutbox::maxAttempts) {
            removeAndTell(name, item.meta.reason, SendOutcome::dropped());
            continue;
        }
        // Back-off times live only in memory, so after a restart a waiting report is tried at the
        // first drain.
        if (auto it = notBefore_.find(name); it != notBefore_.end() && it->second > present) continue;
        auto body = AtomicFile::read(item.bodyURL);
        auto bundle = body ? DiagnosticsBundle::decode(*body, config_.sabotage)
                           : std::expected<DiagnosticsBundle, DiagnosticsBundle::DecodeError>(
                                 std::unexpected(DiagReadError{"the report could not be read"}));
        if (!bundle) {
            removeAndTell(name, item.meta.reason, SendOutcome::dropped());
            continue;
        }
        // Scans the bytes just read together with the same header set that DiagRequest::make
        // builds from this bundle.
        if (!DiagScrubber::scan(*body, DiagRequest::headers(*bundle), config_.sabotage).empty()) {
            removeAndTell(name, item.meta.reason, SendOutcome::blocked());
            continue;
        }
        // The attempt is counted before the upload starts, so a process that dies midway has still
        // used it up. If it cannot be counted the report is passed over, as it could otherwise be
        // retried without limit.
        if (!outbox_.bumpAttempt(name)) continue;
        if (startUploadLocked(item, *bundle)) return;
    }
}

// True means the slot is taken and a completion will follow, also when the launch failed but that
// failure was written to the journal. False means the report has been dealt with here and the
// drain may try the next.
bool DiagTransport::startUploadLocked(const DiagOutbox::Item& item, const DiagnosticsBundle& bundle) {
    auto request = DiagRequest::make(config_.endpoint, bundle);
    if (!request) {
        removeAndTell(item.name, item.meta.reason, SendOutcome::blocked());
        return false;
    }
    UploadTask task;
    task.id = Uuid::random().text();
    task.description = item.name;
    task.url = request->url;
    task.headers = request->headers;
    task.body = item.bodyURL;
    task.resourceTimeout = config_.resourceTimeout;
    task.requestTimeout = request->totalLimit;
    task.retryCap = config_.running.connectRetryCap;
    task.direct = request->direct;
    // `item` was read before bumpAttempt, so its count is one behind: a first upload reads 0 and
    // gets 1 here.
    const std::int64_t attempts = item.meta.attempts + 1;  // counted before the start
    if (!journal_->writeTask(task)) {
        // Nothing of this upload is in the journal, so no completion will
        // come for it: an upload that could not start, tried again later.
        retryLaterLocked(item.name, item.meta.reason, attempts);
        return false;
    }
    inFlight_ = InFlight{item.name, task.id, true};
    armSweepLocked();
    if (!launchUploader(task.id)) {
        // Told as an upload that ended without an answer, through the
        // journal like every completion.
        UploadDone failed;
        failed.error = "the uploader could not be started";
        // If even the failure cannot be written, no completion will arrive, so the entry and the
        // slot are cleared by hand before the retry is set.
        if (!journal_->writeDone(task.id, failed)) {
            journal_->remove(task.id);
            inFlight_.reset();
            retryLaterLocked(item.name, item.meta.reason, attempts);
            return false;
        }
    }
    return true;
}

bool DiagTransport::launchUploader(const std::string& id) {
    return UploaderLaunch::start({config_.running.uploader, config_.running.runtimeDir, config_.running.cacheDir}, journal_->dir(), id);
}

void DiagTransport::drainAfter(double seconds) {
    // The extra 0.05 s makes the drain run after the deadline in notBefore_. A drain just before
    // it would skip the report and leave it waiting for some other event.
    q_.postAfter(seconds + 0.05, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->drainLocked();
    });
}

// The folder monitor, the adoption and the sweep may each queue the same id. The first call
// removes the entry, and a later one finds neither completion nor task and returns.
void DiagTransport::completeLocked(const std::string& id) {
    if (!journal_) return;
    auto done = journal_->done(id);
    auto task = journal_->task(id);
    if (!done) {
        // A task without a completion is handled only when its uploader died.
        if (!task || journal_->locked(id)) return;
        UploadDone died;
        died.error = "the uploader ended without an answer";
        done = died;
    }
    journal_->remove(id);
    const std::string name = task ? task->description : std::string();
    if (!isReportName(name)) return;

    daemonHeld_.erase(name);
    // Compared by id, not name, so a late completion of another upload does not free the slot of
    // the current one.
    if (inFlight_ && inFlight_->id == id) inFlight_.reset();
    auto item = outbox_.item(name);
    const DiagReason reason = item ? item->meta.reason : spooledReason(name);
    // With the report gone from the outbox there is nothing to retry, so the count is set to the
    // maximum and a transient failure ends as dropped.
    const std::int64_t attempts = item ? item->meta.attempts : DiagOutbox::maxAttempts;

    const int status = done->status;
    const bool error = !done->error.empty();
    const bool answered = status > 0;
    // A reply from any other address is refused, even a 201 with a valid code.
    const bool redirected = answered && done->url != config_.endpoint.url;

    enum class Result { transient, refused, delivered, malformed };
    // The starting value also covers every status without a branch below, such as 404.
    Result result = Result::refused;
    std::string code;
    const auto& sabotage = config_.sabotage;
    if (error && !answered) {
        result = Result::transient;
    } else if (redirected) {
        result = Result::refused;
    } else if (status == 201) {
        const ReplyKind reply = readReply(done->reply, sabotage, code);
        // An announced length of 40 with 25 bytes received is cut short and retried. Lengths above
        // 4096 are not judged this way, because a reply is read only up to that limit. A valid
        // code wins over both a cut and an error.
        const bool cutShort = done->expectedLength >= 1 && done->expectedLength <= 4096 &&
                              static_cast<std::int64_t>(done->reply.size()) < done->expectedLength;
        if (reply == ReplyKind::validCode) result = Result::delivered;
        else if (sabotage.truncatedReplyDropped) result = Result::malformed;
        else if (error || cutShort) result = Result::transient;
        else if (reply == ReplyKind::objectWithCode) result = Result::malformed;
        else result = sabotage.unparseableReplyDropped ? Result::malformed : Result::transient;
    } else if (status == 408 || status == 429 || (status >= 500 && status <= 599)) {
        result = Result::transient;
    } else if (status == 400) {
        result = sabotage.retryOn400 ? Result::transient : Result::refused;
    }

    switch (result) {
        case Result::delivered:
            notBefore_.erase(name);
            if (codes_.record(code, reason, now_())) {
                outbox_.remove(name);
            } else if (sabotage.codeLossDeletesSpool) {
                outbox_.remove(name);
            } else {
                // The code is kept in memory and with the spooled report. Either copy stops
                // another upload and lets saveReceivedCodesLocked finish the work; the waiters
                // hear of the delivery now.
                received_[name] = code;
                outbox_.keepCode(name, code);
            }
            tell(name, reason, SendOutcome::delivered(code));
            break;
        case Result::refused: removeAndTell(name, reason, SendOutcome::refused(status)); break;
        case Result::malformed: removeAndTell(name, reason, SendOutcome::malformedReply()); break;
        case Result::transient: retryLaterLocked(name, reason, attempts); break;
    }
    drainLocked();
}

// A transient failure: tried again after the back-off for its attempt, until
// the third; an automatic report whose consent went is withheld instead.
void DiagTransport::retryLaterLocked(const std::string& name, DiagReason reason, std::int64_t attempts) {
    if (reason == DiagReason::uncleanExit && !config_.sabotage.consentNotChecked && !automaticReportsAllowed_()) {
        removeAndTell(name, reason, SendOutcome::withheld());
    } else if (attempts < DiagOutbox::maxAttempts) {
        const auto& backoff = config_.backoff;
        // The index is attempts - 1, held within the list: with delays {10, 60}, attempt 1 waits
        // 10 s, attempt 2 waits 60 s, and any later one would also wait 60 s. An empty list means
        // no delay.
        const double delay =
            backoff.empty()
                ? 0.0
                : backoff[static_cast<std::size_t>(std::min<std::int64_t>(
                      std::max<std::int64_t>(attempts - 1, 0), static_cast<std::int64_t>(backoff.size()) - 1))];
        notBefore_[name] = steadyNow() + delay;
        tell(name, reason, SendOutcome::savedForRetry());
        drainAfter(delay);
    } else {
        removeAndTell(name, reason, SendOutcome::dropped());
    }
}

}  // namespace orlen
