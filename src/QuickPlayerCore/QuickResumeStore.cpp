#include "QuickPlayerCore/QuickResumeStore.hpp"
#include "Core/CompilerAlarms.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <system_error>
#include <vector>

#include "Core/Json.hpp"
#include "I18n/Utf8.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {
constexpr const char* logPrefix = "Orlen quick player: ";
}

QuickResumeStore::QuickResumeStore(std::filesystem::path file, std::shared_ptr<Clock> clock)
    : url_(std::move(file)), clock_(std::move(clock)), lastWrite_(-std::numeric_limits<double>::infinity()) {
    load();
}

void QuickResumeStore::load() {
    bool missing = false;
    auto bytes = AtomicFile::read(url_, &missing);
    if (!bytes) {
        // No file (also when a folder on its way is not a folder): an empty store.
        std::error_code error;
        if (missing || std::filesystem::symlink_status(url_, error).type() == std::filesystem::file_type::not_found) return;
    }
    std::map<std::string, Entry> decoded;
    bool ok = false;
    if (bytes) {
        auto doc = json::parse(*bytes);
        ok = doc && doc->is_object();
        if (ok) {
            for (const auto& item : doc->items()) {
                // Named, not a structured binding: clang before 16 cannot capture one.
                const auto& value = item.value();
                if (!value.is_object()) { ok = false; break; }
                auto number = [&](const char* name) -> std::optional<double> {
                    auto it = value.find(name);
                    if (it == value.end() || !it->is_number()) return std::nullopt;
                    return it->get<double>();
                };
                auto position = number("position"), duration = number("duration"), updated = number("updated");
                if (!position || !duration || !updated) { ok = false; break; }
                decoded[item.key()] = Entry{*position, *duration, *updated + referenceDateOffset};
            }
        }
    }
    if (ok) {
        entries_ = std::move(decoded);
        return;
    }
    // An unreadable file is kept for a person to look at; the store starts
    // empty and its first save writes a new one.
    auto aside = AtomicFile::setAside(url_);
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    Log::line(std::string(logPrefix) + "resume points unreadable; set aside as " +
              (aside ? aside->filename().string() : std::string("(could not be moved)")));
ORLEN_STRING_COPY_ALARMS_ON
}

std::string QuickResumeStore::identity(const std::string& path, std::uint64_t size, double modified) {
    return path + "|" + std::to_string(size) + "|" + std::to_string(static_cast<long long>(std::trunc(modified)));
}

bool QuickResumeStore::resumable(double position, double duration) {
    double denominator = duration <= 1 ? 1 : duration;
    return position >= 20 && position < duration - 20 && position / denominator < 0.95;
}

QuickResumeStore::Lookup QuickResumeStore::lookup(const std::filesystem::path& file) const {
    const std::string& path = file.native();
    if (!unicode::isValidUTF8Text(path)) return {};
    auto status = FileStatus::of(file);
    std::error_code error;
    auto written = std::filesystem::last_write_time(file, error);
    if (!status || error) return {};
    auto since1970 = std::chrono::file_clock::to_sys(written).time_since_epoch();
    double modified = std::chrono::duration<double>(since1970).count();
    Lookup result;
    result.identity = identity(path, status->size, modified);
    std::lock_guard guard(lock_);
    auto it = entries_.find(*result.identity);
    if (it != entries_.end() && resumable(it->second.position, it->second.duration)) result.position = it->second.position;
    return result;
}

void QuickResumeStore::record(const std::string& identity, double position, double duration, bool flush) {
    if (!std::isfinite(position) || !std::isfinite(duration)) return;
    // A name the file cannot hold would make every later save fail.
    if (!unicode::isValidUTF8Text(identity)) return;
    double sinceWrite;
    {
        std::lock_guard guard(lock_);
        entries_[identity] = Entry{position, duration, clock_->wall()};
        unsaved_ = true;
        sinceWrite = clock_->monotonic() - lastWrite_;
    }
    if (flush || sinceWrite > saveInterval) save();
}

void QuickResumeStore::finished(const std::optional<std::string>& identity) {
    if (!identity) return;
    bool removed;
    {
        std::lock_guard guard(lock_);
        removed = entries_.erase(*identity) > 0;
        if (removed) unsaved_ = true;
    }
    if (removed) save();
}

std::size_t QuickResumeStore::count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

void QuickResumeStore::saveIfUnsaved() {
    bool due;
    {
        std::lock_guard guard(lock_);
        due = unsaved_;
    }
    if (due) save();
}

std::string QuickResumeStore::encode(const std::map<std::string, Entry>& entries, std::size_t sizeHint) {
    // Written member by member: a tree of 300 small objects built only to be
    // printed took most of the caller's share of a save. The text is the
    // same: names in byte order, "/" escaped, numbers as the JSON writer
    // spells them.
    std::string out;
    out.reserve(sizeHint);
    out += '{';
    for (const auto& [key, entry] : entries) {
        if (out.size() > 1) out += ',';
        json::appendString(out, key, {.escapeSlash = true});
        out += R"(:{"duration":)";
        json::appendNumber(out, entry.duration);
        out += R"(,"position":)";
        json::appendNumber(out, entry.position);
        out += R"(,"updated":)";
        json::appendNumber(out, entry.updated - referenceDateOffset);
        out += '}';
    }
    out += '}';
    return out;
}

void QuickResumeStore::save() {
    std::string bytes;
    {
        std::lock_guard guard(lock_);
        unsaved_ = false;
        lastWrite_ = clock_->monotonic();
        if (entries_.size() > limit) {
            std::vector<std::map<std::string, Entry>::iterator> order;
            order.reserve(entries_.size());
            for (auto it = entries_.begin(); it != entries_.end(); ++it) order.push_back(it);
            std::size_t excess = entries_.size() - limit;
            std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(excess), order.end(),
                             [](auto a, auto b) { return a->second.updated < b->second.updated; });
            for (std::size_t i = 0; i < excess; ++i) entries_.erase(order[i]);
        }
        // Encoded under the lock, straight from the entries: cheaper than
        // copying them out first.
        try {
            bytes = encode(entries_, lastSize_ + 256);
        } catch (const std::exception&) {
            unsaved_ = true;
            return;
        }
        lastSize_ = bytes.size();
    }
    io_.post([this, bytes = std::move(bytes)] {
        if (auto why = AtomicFile::write(url_, bytes)) {
            // g++ 12 misreads the standard library's inlined string copy in this
            // concatenation as writing past its buffer (a known false alarm of its
            // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
            Log::line(std::string(logPrefix) + "resume points not written: " + *why);
ORLEN_STRING_COPY_ALARMS_ON
            std::lock_guard guard(lock_);
            unsaved_ = true;
        }
    });
}

void QuickResumeStore::flush(std::chrono::steady_clock::time_point deadline) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    io_.post([done] { done->set_value(); });
    finished.wait_until(deadline);
}

}  // namespace orlen
