/*
 * Keeps the times of quiet restarts in two JSON arrays, one for usual restarts and one for early
 * ones. read and record both load a file through readCapped and filter it through parse, so aged
 * entries vanish from the answer at once and from disk at the next record. A reader leaves a bad
 * file where it is; record moves it away.
 */
#include "PermissionKit/StaleRestarts.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "PermissionKit/QXPermissionState.hpp"
#include "Platform/AtomicFile.hpp"

namespace qx {

StaleRestarts::StaleRestarts(const QXPermissionState& state, std::optional<std::filesystem::path> fileURLOverride)
    : state_(state), override_(std::move(fileURLOverride)) {}

std::filesystem::path StaleRestarts::fileURL() const {
    if (override_) return *override_;
    return state_.besideRecord(fileName);
}

std::filesystem::path StaleRestarts::earlyFileURL() const {
    auto file = fileURL();
    if (file.empty()) return {};
    auto stem = file;
    stem.replace_extension();
    // The usual name minus its last extension: a.json gives a.early.json, in the same folder.
    return stem.string() + ".early.json";
}

std::optional<std::vector<double>> StaleRestarts::parse(std::string_view bytes, double now) {
    auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return std::nullopt;
    std::vector<double> out;
    for (const auto& entry : value) {
        if (!entry.is_number()) return std::nullopt;
        double at = entry.get<double>();
        if (!std::isfinite(at)) return std::nullopt;
        // Strict bound: at now = 1000 an entry of 400 is dropped, 401 stays, and 1200 stays
        // because its age is negative.
        if (now - at < window) out.push_back(at);
    }
    return out;
}

std::vector<double> StaleRestarts::read(const std::filesystem::path& file, double now) {
    if (file.empty()) return {};
    auto read = QXPermissionState::readCapped(file);
    if (read.state != QXPermissionState::Read::State::read) return {};
    return parse(read.bytes, now).value_or(std::vector<double>{});
}

void StaleRestarts::record(double now, bool early) const {
    auto file = early ? earlyFileURL() : fileURL();
    if (file.empty()) return;
    std::vector<double> entries;
    auto read = QXPermissionState::readCapped(file);
    if (read.state == QXPermissionState::Read::State::read) {
        // A file that parses to an empty list is not set aside; a missing one takes neither branch
        // and starts empty.
        if (auto kept = parse(read.bytes, now)) entries = std::move(*kept);
        else orlen::AtomicFile::setAside(file);
    } else if (read.state == QXPermissionState::Read::State::unreadable) {
        orlen::AtomicFile::setAside(file);
    }
    entries.push_back(now);
    orlen::AtomicFile::replace(file, nlohmann::json(entries).dump(), {.mode = 0600, .durable = false});
}

}  // namespace qx
