/*
 * Creates diagnostics folders and reads and writes their files, with access for the owner alone
 * unless spoolPermissionsDefault is set. JSON is serialised in full before the plain write
 * replaces the file, and both report failure as false. Nothing is kept between calls.
 */
#include "OrlenDiagnostics/DiagFiles.hpp"

#include <cmath>
#include <vector>

#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace fs = std::filesystem;

bool DiagFiles::makeFolder(const fs::path& folder, const DiagSabotage& sabotage) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    // The missing folders, outermost first.
    std::vector<fs::path> missing;
    // With only "/a" present, "/a/b/c" collects "/a/b/c" and then "/a/b". A root is its own
    // parent, so the break ends the climb there.
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // create_directory also returns false for a folder that already exists, for instance one
        // made meanwhile by another process; that is no failure.
        if (!fs::create_directory(*it, ec) && !fs::is_directory(*it, ec)) return false;
        if (!sabotage.spoolPermissionsDefault) fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return fs::is_directory(folder, ec);
}

bool DiagFiles::write(const fs::path& path, std::string_view bytes, const DiagSabotage& sabotage,
                      WriteOptions options) {
    // The result can be ignored: with createFolders off, a folder still missing makes the replace
    // below fail.
    if (options.makeFolder) makeFolder(path.parent_path(), sabotage);
    AtomicFile::Options atomic;
    atomic.mode = sabotage.spoolPermissionsDefault ? 0644 : 0600;
    atomic.createFolders = false;
    atomic.durable = options.durable;
    return !AtomicFile::replace(path, bytes, atomic);
}

bool DiagFiles::writeJson(const fs::path& path, const json::Value& value, const DiagSabotage& sabotage,
                          WriteOptions options) {
    std::string bytes;
    try {
        bytes = json::canonical(value);
    } catch (const std::invalid_argument&) {
        // A value that cannot be serialised leaves the existing file untouched.
        return false;
    }
    return write(path, bytes, sabotage, options);
}

std::optional<json::Value> DiagFiles::readJson(const fs::path& path) {
    auto text = AtomicFile::read(path);
    if (!text) return std::nullopt;
    return json::parse(*text);
}

void DiagFiles::setAsideUnusable(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link, a folder or a missing path stays as it is.
    if (fs::symlink_status(path, ec).type() == fs::file_type::regular) AtomicFile::setAside(path);
}

std::optional<double> DiagFiles::timeValue(const json::Value& value) {
    if (!value.is_number()) return std::nullopt;
    const double t = value.get<double>();
    if (!std::isfinite(t)) return std::nullopt;
    return t;
}

}  // namespace orlen
