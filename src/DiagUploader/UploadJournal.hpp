#pragma once
// The journal of diagnostics uploads: the folder "uploads" of the diagnostics
// folder (0700), shared by the transport, which starts uploads and collects
// their completions, and the uploader program, which performs one upload in
// a process of its own that outlives the application.
//
// An upload with id I is "I.task" while it runs: what to post (address,
// headers, the spooled body's path, limits) and, once the uploader runs, its
// pid and start time. The uploader holds an exclusive lock on the task file
// for its whole run. When it ends it writes "I.done": the HTTP status (0
// without an answer), the announced length, at most 4096 bytes of the reply
// (as Base64) and the error in words (empty when the exchange ended without
// one). Both files are written whole (atomic replace, 0600).
//
// Reading the journal: a task whose file is locked is running; a ".done" is a
// completion to deliver (after which both files go); an unlocked task
// without ".done" died without an answer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Json.hpp"

namespace orlen {

struct UploadTask {
    std::string id;
    // The report's name, so that a later process can match the upload to its
    // spooled report.
    std::string description;
    int pid = 0;        // the uploader; 0 until it runs
    std::string start;  // its start time (Process::startTime)
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::filesystem::path body;
    // The longest the whole upload may take, waiting for a connection included.
    double resourceTimeout = 86'400;
    // The longest one attempt may take.
    double requestTimeout = 60;
    // The longest wait between two connection attempts.
    double retryCap = 60;
    // A loopback address is reached directly, never through a proxy.
    bool direct = false;

    json::Value document() const;
    static std::optional<UploadTask> from(const json::Value& value);
    bool operator==(const UploadTask&) const = default;
};

struct UploadDone {
    static constexpr std::size_t replyLimit = 4096;
    static constexpr const char* cancelled = "cancelled";

    int status = 0;                   // 0: no HTTP answer
    std::int64_t expectedLength = -1;  // the answer's Content-Length; -1 unknown
    std::string reply;                // at most replyLimit bytes
    std::string error;                // empty: the exchange ended without error
    std::string url;                  // the address that answered

    json::Value document() const;
    static std::optional<UploadDone> from(const json::Value& value);
    bool operator==(const UploadDone&) const = default;
};

class UploadJournal {
public:
    static constexpr const char* folderName = "uploads";

    enum class State { running, completed, died };
    struct Entry {
        std::string id;
        std::string description;
        State state = State::died;
        std::optional<UploadDone> done;  // completed
    };

    explicit UploadJournal(std::filesystem::path dir) : dir_(std::move(dir)) {}

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path taskPath(const std::string& id) const { return dir_ / (id + ".task"); }
    std::filesystem::path donePath(const std::string& id) const { return dir_ / (id + ".done"); }

    // Ids are what the transport makes: 1 to 64 letters, digits or "-".
    static bool validId(const std::string& id);

    // Writes the task (making the folder, 0700); false when it could not.
    bool writeTask(const UploadTask& task) const;
    std::optional<UploadTask> task(const std::string& id) const;
    bool writeDone(const std::string& id, const UploadDone& done) const;
    std::optional<UploadDone> done(const std::string& id) const;
    // Whether the uploader of `id` holds its task file.
    bool locked(const std::string& id) const;
    // Every upload the journal knows, by id. A ".done" without a task file is
    // a completion too (its description then empty); stray files are left.
    std::vector<Entry> entries() const;
    // Removes both files of `id`.
    void remove(const std::string& id) const;
    // Asks the uploader of `id` to stop (SIGTERM), only when the process
    // recorded in the task is still the one that started (pid and start time
    // both match) and still holds the task; false otherwise.
    bool cancel(const std::string& id) const;

private:
    std::filesystem::path dir_;
};

}  // namespace orlen
