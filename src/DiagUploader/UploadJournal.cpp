/*
 * Keeps each upload as up to two JSON files in one folder, a ".task" with the request and the
 * process running it, and a ".done" with the outcome. An upload's state is not stored: entries()
 * derives it from which files exist and can be read, and from whether another holder has the
 * ".task" locked. Records are read all or nothing, so a damaged file counts as an absent record.
 * Each method that takes an id checks it before building a path from it.
 */
#include "DiagUploader/UploadJournal.hpp"

#include <cerrno>
#include <cmath>
#include <map>

#include "Core/Base64.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileLock.hpp"
#include "Platform/Process.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// Whole numbers pass too; a missing, non-numeric or infinite member gives none, which makes
// UploadTask::from refuse the whole record.
std::optional<double> finiteNumber(const json::Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// False covers both a value that has no canonical form and a failed write. replace() returns an
// error on failure, hence the negation.
bool writeDocument(const fs::path& path, const json::Value& value) {
    std::string bytes;
    try {
        bytes = json::canonical(value);
    } catch (const std::invalid_argument&) {
        return false;
    }
    AtomicFile::Options options;
    // Readable and writable by the owner only, as the record holds the request's headers and the
    // server's reply.
    options.mode = 0600;
    // The folder must already exist; writeTask makes it, so a result cannot be written before the
    // folder is there.
    options.createFolders = false;
    options.durable = false;
    return !AtomicFile::replace(path, bytes, options);
}

// A missing file, broken JSON and a top level that is not an object all give none; callers cannot
// tell them apart.
std::optional<json::Value> readDocument(const fs::path& path) {
    auto text = AtomicFile::read(path);
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

}  // namespace

json::Value UploadTask::document() const {
    json::Value headerList = json::Value::array();
    // An array of [name, value] pairs, not an object, keeps the order of the headers and any
    // repeated name.
    for (auto& [name, value] : headers) headerList.push_back(json::Value::array({name, value}));
    return json::Value{{"id", id},
                       {"description", description},
                       {"pid", pid},
                       {"start", start},
                       {"url", url},
                       {"headers", headerList},
                       {"body", body.string()},
                       {"resourceTimeout", resourceTimeout},
                       {"requestTimeout", requestTimeout},
                       {"retryCap", retryCap},
                       {"direct", direct}};
}

// Accepts only a record with every member present and of the right type; there are no defaults, so
// a member added to document() and required here makes older records unreadable.
std::optional<UploadTask> UploadTask::from(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    UploadTask task;
    auto id = json::stringMember(value, "id");
    auto description = json::stringMember(value, "description");
    auto start = json::stringMember(value, "start");
    auto url = json::stringMember(value, "url");
    auto body = json::stringMember(value, "body");
    auto pid = json::strictInt(value, "pid");
    auto resource = finiteNumber(value, "resourceTimeout");
    auto request = finiteNumber(value, "requestTimeout");
    auto cap = finiteNumber(value, "retryCap");
    auto direct = value.find("direct");
    auto headers = value.find("headers");
    if (!id || !description || !start || !url || !body || !pid || !resource || !request || !cap ||
        direct == value.end() || !direct->is_boolean() || headers == value.end() || !headers->is_array())
        return std::nullopt;
    for (auto& pair : *headers) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
        task.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    task.id = *id;
    task.description = *description;
    task.pid = static_cast<int>(*pid);
    task.start = *start;
    task.url = *url;
    task.body = *body;
    task.resourceTimeout = *resource;
    task.requestTimeout = *request;
    task.retryCap = *cap;
    task.direct = direct->get<bool>();
    return task;
}

json::Value UploadDone::document() const {
    // Cut before encoding, so the limit counts raw bytes and from() accepts what was written here.
    // A longer reply loses its tail without notice.
    const std::string_view bytes = std::string_view(reply).substr(0, replyLimit);
    return json::Value{{"status", status},
                       {"expectedLength", expectedLength},
                       {"reply", Base64::encode(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))},
                       {"error", error},
                       {"url", url}};
}

std::optional<UploadDone> UploadDone::from(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    auto status = json::strictInt(value, "status");
    auto expected = json::strictInt(value, "expectedLength");
    auto reply = json::stringMember(value, "reply");
    auto error = json::stringMember(value, "error");
    auto url = json::stringMember(value, "url");
    if (!status || !expected || !reply || !error || !url) return std::nullopt;
    auto bytes = Base64::decode(*reply);
    // Measured on the decoded bytes, matching the cut in document(); the encoded text is about a
    // third longer.
    if (!bytes || bytes->size() > replyLimit) return std::nullopt;
    UploadDone done;
    done.status = static_cast<int>(*status);
    done.expectedLength = *expected;
    done.reply.assign(bytes->begin(), bytes->end());
    done.error = *error;
    done.url = *url;
    return done;
}

// The id becomes a file name. Without "/" or "." it cannot lead out of the folder, and the stem
// that entries() takes from the name is the whole id. 64 characters pass, 65 do not.
bool UploadJournal::validId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

bool UploadJournal::writeTask(const UploadTask& task) const {
    if (!validId(task.id)) return false;
    std::error_code ec;
    if (!fs::is_directory(dir_, ec)) {
        fs::create_directories(dir_, ec);
        // Only a folder found missing gets owner-only permissions; an existing one keeps its mode.
        // Errors in these steps are not checked here.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return writeDocument(taskPath(task.id), task.document());
}

std::optional<UploadTask> UploadJournal::task(const std::string& id) const {
    if (!validId(id)) return std::nullopt;
    auto value = readDocument(taskPath(id));
    return value ? UploadTask::from(*value) : std::nullopt;
}

bool UploadJournal::writeDone(const std::string& id, const UploadDone& done) const {
    return validId(id) && writeDocument(donePath(id), done.document());
}

std::optional<UploadDone> UploadJournal::done(const std::string& id) const {
    if (!validId(id)) return std::nullopt;
    auto value = readDocument(donePath(id));
    return value ? UploadDone::from(*value) : std::nullopt;
}

// Probes by trying to take the lock: only EWOULDBLOCK, meaning someone else holds it, counts as
// locked. A file that cannot be opened, or any other lock error, gives false.
bool UploadJournal::locked(const std::string& id) const {
    if (!validId(id)) return false;
    FileLock::OpenOptions options;
    options.followLinks = false;
    auto file = FileLock::open(taskPath(id), options);
    if (!file) return false;
    return file->tryLock(FileLock::Kind::exclusive) == EWOULDBLOCK;
}

std::vector<UploadJournal::Entry> UploadJournal::entries() const {
    // Gathers both files of an id into one item, whatever order the folder lists them in; the map
    // also sorts the result by id.
    std::map<std::string, std::pair<bool, bool>> seen;  // id: task, done
    std::error_code ec;
    // A missing folder gives an empty list, and an error midway ends the scan but keeps what was
    // seen so far.
    for (auto it = fs::directory_iterator(dir_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path name = it->path().filename();
        const std::string stem = name.stem().string();
        if (!validId(stem)) continue;
        if (name.extension() == ".task") seen[stem].first = true;
        if (name.extension() == ".done") seen[stem].second = true;
    }
    std::vector<Entry> out;
    for (auto& [id, files] : seen) {
        Entry entry;
        entry.id = id;
        // An unreadable ".task" still yields an entry, only without a description, because the
        // state below depends on the file being there and not on its content.
        auto recorded = files.first ? task(id) : std::nullopt;
        if (recorded) entry.description = recorded->description;
        if (files.second) entry.done = done(id);
        // A readable result outranks the lock, so an upload whose process still holds the file is
        // already completed. With a damaged ".done" the entry falls through to the lock test.
        if (entry.done) {
            entry.state = State::completed;
        } else if (files.first && locked(id)) {
            entry.state = State::running;
        } else if (!files.first) {
            continue;  // an unreadable ".done" alone: nothing to deliver
        } else {
            // A task with no readable result and nobody holding its lock: the process went away
            // without leaving an outcome.
            entry.state = State::died;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

void UploadJournal::remove(const std::string& id) const {
    if (!validId(id)) return;
    std::error_code ec;
    // The result goes first, so a stop between the two removals leaves no result to be delivered
    // again. Files already gone are no error.
    fs::remove(donePath(id), ec);
    fs::remove(taskPath(id), ec);
}

bool UploadJournal::cancel(const std::string& id) const {
    auto recorded = task(id);
    // POSIX gives 0 and negative process ids a meaning of their own, addressing groups, so only
    // positive ones go on.
    if (!recorded || recorded->pid <= 0 || recorded->start.empty()) return false;
    // The system reuses process ids; a different start time means the number now belongs to
    // another process, which must not be ended.
    if (Process::startTime(recorded->pid) != recorded->start) return false;
    if (!locked(id)) return false;
    // True says that the request to terminate succeeded, not that the upload has ended; the files
    // stay until remove().
    return Process::terminate(recorded->pid) == 0;
}

}  // namespace orlen
