/*
 * Carries one journal task from its lock to its written answer. `run` locks the task file, reads
 * the task, looks for an earlier answer and records the process, then hands the task to `upload`,
 * which repeats `attempt` for as long as no connection can be made. `attempt` drives one libcurl
 * transfer, whose callbacks reach the body file, the kept reply and the stop request through one
 * Transfer. The Stop object is shared with the termination watch, so a SIGTERM ends both a
 * transfer and a pause between attempts.
 */
#include "DiagUploader/UploaderProgram.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "DiagUploader/UploadJournal.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/Process.hpp"
#include "Platform/TerminationWatch.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// Set by SIGTERM; waits and transfers end early when it is.
struct Stop {
    // Atomic because the progress callback and `run` read it without taking the lock.
    std::atomic<bool> asked{false};
    std::mutex lock;
    std::condition_variable wake;

    void ask() {
        {
            // Set under the lock so that the change cannot fall between the waiter's test of
            // `asked` and its going to sleep, where the wake-up would be lost and the whole pause
            // waited out.
            std::lock_guard guard(lock);
            asked = true;
        }
        wake.notify_all();
    }
    // Waits `seconds` unless asked to stop first; true when asked.
    bool waitFor(double seconds) {
        std::unique_lock guard(lock);
        // The condition is tested before sleeping too, so a stop asked earlier returns true at
        // once.
        return wake.wait_for(guard, std::chrono::duration<double>(seconds), [this] { return asked.load(); });
    }
};

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// What the callbacks of one attempt share; it owns neither the file nor the stop, and must outlive
// curl_easy_perform.
struct Transfer {
    std::FILE* body = nullptr;
    std::string reply;
    Stop* stop = nullptr;
};

// Streams the body from disk, so that a large report is not held in memory; 0 at the end of the
// file tells libcurl that the body is over.
size_t readBody(char* buffer, size_t size, size_t count, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    return std::fread(buffer, size, count, transfer->body);
}

size_t keepReply(char* bytes, size_t size, size_t count, void* data) {
    auto* transfer = static_cast<Transfer*>(data);
    const size_t n = size * count;
    // With 4000 bytes kept and 500 arriving, room is 96: 96 are added and 500 reported. The inner
    // min keeps the unsigned subtraction from wrapping.
    const size_t room = UploadDone::replyLimit - std::min(UploadDone::replyLimit, transfer->reply.size());
    transfer->reply.append(bytes, std::min(n, room));
    // A smaller count would make libcurl fail the transfer with a write error.
    return n;  // the rest is read and dropped
}

// Any value but 0 makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(data)->stop->asked.load() ? 1 : 0;
}

// At least 1, because libcurl reads a time-out of 0 as "use the default", which for the whole
// transfer is no limit: 0.0004 s would be cut to 0, and becomes 1 ms.
long milliseconds(double seconds) { return static_cast<long>(std::max(1.0, seconds * 1000.0)); }

// Failures that come before any of the report is sent, so trying again cannot post it twice. A
// time-out is not among them, as it can also strike after the body has gone out.
bool connectionFailed(CURLcode code) {
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
}

// One attempt; `connectionFailure` tells whether no connection was made.
UploadDone attempt(const UploadTask& task, Stop& stop, double limit, bool& connectionFailure) {
    UploadDone done;
    connectionFailure = false;
    std::unique_ptr<std::FILE, FileClose> body(std::fopen(task.body.c_str(), "rb"));
    std::error_code ec;
    const auto size = fs::file_size(task.body, ec);
    if (!body || ec) {
        done.error = "the report's file could not be read";
        return done;
    }
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        done.error = "the HTTP library could not start a request";
        return done;
    }
    std::unique_ptr<curl_slist, ListFree> headers;
    bool accept = false;
    for (auto& [name, value] : task.headers) {
        std::string line = name + ": " + value;
        // The append returns the list's head, so ownership is released first; otherwise reset
        // would free the very list it is given.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        accept = accept || lower == "accept";
    }
    // Exactly the task's headers: no "Expect", no "Accept" of the library's.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    // A name with nothing after the colon tells libcurl to leave out its own header; a task that
    // brings its own "Accept" keeps it, whatever its letter case.
    if (!accept) headers.reset(curl_slist_append(headers.release(), "Accept:"));

    Transfer transfer{body.get(), {}, &stop};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, task.url.c_str());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    // Announces the length up front, so the body goes with a Content-Length rather than in chunks.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keepReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls the progress function only when this is 0; without it a stop would not
    // interrupt a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // Keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is thus an answer like any other, and its 3xx status goes into the completion.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, milliseconds(limit));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(std::min(20.0, limit)));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // "*" matches every host, which also overrules proxies set in the environment.
    if (task.direct) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    done.status = static_cast<int>(status);
    curl_off_t length = -1;
    // Stays -1 when the answer announced no length.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) done.expectedLength = length;
    char* effective = nullptr;
    if (status > 0 && curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        done.url = effective;
    done.reply = std::move(transfer.reply);
    if (code == CURLE_ABORTED_BY_CALLBACK || stop.asked.load()) {
        // Drops any status and reply already gathered, so a cancelled upload does not look
        // answered.
        done = UploadDone{};
        done.error = UploadDone::cancelled;
    } else if (code != CURLE_OK) {
        done.error = curl_easy_strerror(code);
        connectionFailure = status == 0 && connectionFailed(code);
    }
    return done;
}

// The upload with its connection retries.
UploadDone upload(const UploadTask& task, Stop& stop) {
    const auto began = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };
    double wait = 0.25;
    for (;;) {
        // Each attempt gets the smaller of its own limit and what is left: with 60 s per attempt
        // and 25 s left, it gets 25.
        const double left = task.resourceTimeout - elapsed();
        if (left <= 0) {
            UploadDone done;
            done.error = "the upload ran out of time";
            return done;
        }
        bool connectionFailure = false;
        UploadDone done = attempt(task, stop, std::min(task.requestTimeout, left), connectionFailure);
        if (!connectionFailure) return done;
        // With a cap of 60 the pauses run 0.25, 0.5, 1, 2 and so on to 32, then stay at 60; the
        // last one is cut to the time left.
        const double pause = std::min({wait, task.retryCap, std::max(0.0, task.resourceTimeout - elapsed())});
        if (stop.waitFor(pause)) {
            UploadDone cancelled;
            cancelled.error = UploadDone::cancelled;
            return cancelled;
        }
        // When time runs out during the pause, the connection's own error is reported, which says
        // more than "ran out of time".
        if (task.resourceTimeout - elapsed() <= 0) return done;
        // The floor of 0.05 keeps the doubled wait above zero when the cap is 0 or less.
        wait = std::min(wait * 2, std::max(task.retryCap, 0.05));
    }
}

// Takes the place of the task file with one that names this process, keeping
// the task locked throughout: the new file is locked before it is renamed.
std::optional<FileLock> recordProcess(const UploadJournal& journal, UploadTask task) {
    // `task` is the caller's copy, so the one being uploaded keeps its old pid and start.
    task.pid = Process::id();
    task.start = Process::startTime(task.pid).value_or("");
    const fs::path next = journal.taskPath(task.id).string() + ".next";
    AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = false;
    options.durable = false;
    std::string bytes;
    try {
        bytes = json::canonical(task.document());
    } catch (const std::invalid_argument&) {
        return std::nullopt;  // keeps the task as the transport wrote it
    }
    // A value returned here means that the write failed; the caller then goes on under its lock on
    // the old file.
    if (AtomicFile::replace(next, bytes, options)) return std::nullopt;
    auto file = FileLock::open(next, {});
    if (!file || file->lock(FileLock::Kind::exclusive) != 0) return std::nullopt;
    std::error_code ec;
    // The lock belongs to the open file and not to its name, so it stays held as the new file
    // takes over the task's path.
    fs::rename(next, journal.taskPath(task.id), ec);
    if (ec) return std::nullopt;
    return file;
}

// The private copy this process runs from, if it runs from one.
std::optional<fs::path> privateFolder() {
    auto exe = Process::executablePath();
    if (!exe) return std::nullopt;
    const fs::path program(*exe);
    const fs::path folder = program.parent_path();
    // Both names must match, because the folder returned is later deleted with all it holds:
    // ".../orlen-diag-upload.a1/orlen-diag-upload" qualifies, the same program in "/usr/bin" does
    // not.
    if (program.filename() != UploaderProgram::programName ||
        folder.filename().string().rfind(UploaderProgram::folderPrefix, 0) != 0)
        return std::nullopt;
    return folder;
}

}  // namespace

int UploaderProgram::run(const std::vector<std::string>& args) {
    // The id becomes part of file names, so it is checked before any path is built from it.
    if (args.size() != 2 || !UploadJournal::validId(args[1])) return 64;
    const UploadJournal journal{fs::path(args[0])};
    const std::string& id = args[1];

    // Holding the program shared claims the private folder: a sweep removes
    // only folders whose program nobody holds.
    std::optional<FileLock> program;
    const auto folder = privateFolder();
    if (folder) {
        program = FileLock::open(*folder / programName, {});
        if (program) program->lock(FileLock::Kind::shared);
    }
    auto removeFolder = [&] {
        if (!folder) return;
        std::error_code ec;
        fs::remove_all(*folder, ec);
    };

    // Shared with the watch's callback, which keeps it alive for a signal that comes late.
    auto stop = std::make_shared<Stop>();
    TerminationWatch::start([stop] { stop->ask(); });

    // Locked before the task and its ".done" are read, so that two uploaders do not work on one id
    // together. `taskFile` holds the lock until `run` returns.
    auto taskFile = FileLock::open(journal.taskPath(id), {});
    if (!taskFile || taskFile->lock(FileLock::Kind::exclusive) != 0) {
        removeFolder();
        return 1;
    }
    auto task = journal.task(id);
    if (!task) {
        removeFolder();
        return 1;
    }
    // A second start of a task already answered (its starter was slow to
    // report and was asked again) posts nothing.
    if (journal.done(id)) {
        removeFolder();
        return 0;
    }
    // The assignment lets go of the old file only once the new one is locked and in place.
    if (auto renamed = recordProcess(journal, *task)) taskFile = std::move(renamed);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    // A SIGTERM that came during the preparations is answered as cancelled without posting.
    UploadDone done = stop->asked ? UploadDone{0, -1, {}, UploadDone::cancelled, {}} : upload(*task, *stop);
    // Written while the lock is still held; a reader that found the task unlocked without a
    // ".done" would take the upload for dead.
    const bool written = journal.writeDone(id, done);
    curl_global_cleanup();
    removeFolder();
    return written ? 0 : 1;
}

}  // namespace orlen
