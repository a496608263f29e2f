/*
 * Stores report copies as files, with the folder itself as the only record of what is held. save
 * writes a copy and then prunes; prune and outside callers both list the folder afresh through
 * copies, so file names and modification times decide what counts as a copy and which is newest.
 */
#include "OrlenDiagnostics/FeedbackOutbox.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "Core/Uuid.hpp"
#include "OrlenDiagnostics/DiagFiles.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// A name is 36 characters of UUID plus 5 of ".json". Other files in the folder are not listed, so
// pruning never deletes them.
bool isCopyName(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() == 36 + 5 && name.ends_with(".json") && Uuid::parse(std::string_view(name).substr(0, 36));
}

// The file clock may count from another epoch, so the time is converted before it is compared with
// seconds since 1970.
double secondsSince1970(fs::file_time_type t) {
    const auto system = std::chrono::file_clock::to_sys(t);
    return std::chrono::duration<double>(system.time_since_epoch()).count();
}

}  // namespace

FeedbackOutbox::FeedbackOutbox(const fs::path& supportFolder) : directory_(supportFolder / folderName) {}

std::optional<fs::path> FeedbackOutbox::save(std::string_view bytes, double now) const {
    const DiagSabotage rules;
    // A folder an older build made with the default mode is narrowed too.
    if (DiagFiles::makeFolder(directory_, rules)) {
        std::error_code ec;
        fs::permissions(directory_, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    const fs::path copy = directory_ / (Uuid::random().text() + ".json");
    if (!DiagFiles::write(copy, bytes, rules, {.makeFolder = false, .durable = true})) return std::nullopt;
    // Pruning follows the write, so the new copy counts toward the limit and a failed write
    // removes no older copy.
    prune(now);
    return copy;
}

void FeedbackOutbox::remove(const std::optional<fs::path>& copy) const {
    if (!copy) return;
    std::error_code ec;
    fs::remove(*copy, ec);
}

std::vector<fs::path> FeedbackOutbox::copies() const {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code ec;
    for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry;
        if (!isCopyName(it->path()) || !it->is_regular_file(entry)) continue;
        const auto written = it->last_write_time(entry);
        if (!entry) found.emplace_back(written, it->path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Equal times fall back to the path, which keeps the order the same from call to call.
        return a.first != b.first ? a.first > b.first : a.second > b.second;
    });
    std::vector<fs::path> out;
    for (auto& [_, path] : found) out.push_back(std::move(path));
    return out;
}

void FeedbackOutbox::prune(double now) const {
    const auto all = copies();
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::error_code ec;
        const auto written = fs::last_write_time(all[i], ec);
        // A copy whose time cannot be read is not judged by age, but its place in the list still
        // counts: index 20 and beyond go.
        const bool tooOld = !ec && now - secondsSince1970(written) > keepSeconds;
        if (i >= keepCount || tooOld) fs::remove(all[i], ec);
    }
}

}  // namespace orlen
