/*
 * Supplies the pieces a checklist demo run is put together from: the timetable, the demo copies of
 * the permissions, the output lines and the marker file. Ids that QXChecklistDemoMarker::write
 * puts in the file come back as text from read, and names looks for one id in such text; a demo
 * copy does that lookup on each reading, so a rewritten marker shows at the next one. The marker
 * object holds just a path and caches no content.
 */
#include "PermissionKitDemo/QXChecklistDemo.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "Platform/AtomicFile.hpp"
#include "Platform/DescriptorCalls.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"

namespace qx {

// Times rise from step to step: two permissions give act at 2, mark at 6, act at 9, mark at 13 and
// the end at 17 s, four seconds after the last mark. With no permissions the end alone remains, at
// 3 s. The end step's index is the count, so it must not be used to look up a permission.
std::vector<QXChecklistDemo::Step> QXChecklistDemo::plan(std::size_t permissions) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < permissions; ++i) {
        steps.push_back({2.0 + 7.0 * static_cast<double>(i), Kind::act, i});
        steps.push_back({6.0 + 7.0 * static_cast<double>(i), Kind::mark, i});
    }
    steps.push_back({7.0 * static_cast<double>(permissions) + 3.0, Kind::exit, permissions});
    return steps;
}

bool QXChecklistDemo::names(const std::string& text, const std::string& id) {
    // An empty text still counts as one empty line below, so without this test an empty id would
    // be found in an empty marker.
    if (id.empty()) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        const auto line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Whole lines are compared, so the id "screen" is not found in a line "screenRecording".
        if (line == id) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

std::vector<QXPermission> QXChecklistDemo::demoCopies(const std::vector<QXPermission>& permissions,
                                                      std::function<std::string()> markerText) {
    std::vector<QXPermission> out;
    // The reading captures the id and `markerText` by value, so the copies do not depend on the
    // source list staying alive. An empty `markerText` function reads as no text, hence not held.
    for (const auto& p : permissions)
        out.emplace_back(p.id(), p.title(), p.benefit(), p.bullets(), p.boundary(), p.settingsURL(),
                         [markerText, id = p.id()] { return names(markerText ? markerText() : std::string(), id); },
                         QXPermission::Probe{}, QXPermission::Request{}, p.isOptional(), p.costOfSkipping(),
                         p.rowsToTick(), p.rowNote(), p.rowsAreAllRequired(), std::nullopt, QXViewMaker{}, false,
                         false);
    return out;
}

std::string QXChecklistDemo::refusal(const std::string& reason, const std::optional<std::string>& hwModel) {
    nlohmann::ordered_json line;
    line["refused"] = reason;
    if (hwModel) line["hw_model"] = *hwModel;
    // The replace handler puts a substitute character in place of bytes that are not UTF-8, where
    // the default handler would throw.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string QXChecklistDemo::startLine(const std::vector<std::string>& ids, const std::string& hwModel) {
    // The ids as one text: quoted, separated by a comma and a space, in brackets.
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? ", " : "") + nlohmann::json(ids[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    list += "]";
    nlohmann::ordered_json line;
    line["demo"] = "checklist";
    // The list goes in as a string, not as a JSON array, so its quotes are escaped on output: the
    // ids a and b print as "[\"a\", \"b\"]".
    line["ids"] = list;
    line["hw_model"] = hwModel;
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string QXChecklistDemo::stepLine(double seconds) {
    char buffer[64];
    // Formatted by hand because a JSON dump of a double does not keep two decimals: 2 s must print
    // as 2.00.
    std::snprintf(buffer, sizeof buffer, "{\"t\":%.2f}", seconds);
    return buffer;
}

std::optional<QXChecklistDemoMarker> QXChecklistDemoMarker::inRuntimeFolder(const orlen::EnvMap& environment) {
    auto it = environment.find("XDG_RUNTIME_DIR");
    if (it == environment.end() || it->second.empty()) return std::nullopt;
    const std::filesystem::path folder = it->second;
    // A relative path would make the marker's place depend on the working directory.
    if (!folder.is_absolute()) return std::nullopt;
    const auto status = orlen::FileStatus::ofEntry(folder);
    if (!status || !status->isFolder() || status->owner != orlen::Process::effectiveUserID()) return std::nullopt;
    return QXChecklistDemoMarker(folder / fileName);
}

std::optional<std::string> QXChecklistDemoMarker::write(const std::vector<std::string>& ids) const {
    std::string text;
    // The last id gets no newline after it. An empty list writes an empty text, in which no id is
    // found, so grants can be cleared without removing the file.
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "\n" : "") + ids[i];
    orlen::AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = false;
    options.durable = false;
    if (auto failure = orlen::AtomicFile::replace(file_, text, options)) return failure->text();
    return std::nullopt;
}

std::string QXChecklistDemoMarker::read() const {
    const auto fd = orlen::FileDescriptor::openForReading(file_.string());
    if (!fd) return {};
    // Type and owner are read from the open descriptor, so they describe the very file whose bytes
    // follow, even if the path is replaced in between.
    const auto status = orlen::FileStatus::ofDescriptor(fd.get());
    if (!status || !status->isRegular() || status->owner != orlen::Process::effectiveUserID()) return {};
    std::string text;
    char buffer[4096];
    // The size is tested before each read, so the text can pass 65536 by less than one buffer when
    // reads come back short. A failed read ends the loop and keeps what was read so far.
    for (long n; text.size() < 65536 && (n = orlen::DescriptorCalls::readSome(fd.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

void QXChecklistDemoMarker::remove() const {
    std::error_code ignored;
    // The error is dropped, so removing a marker that was never written is no failure.
    std::filesystem::remove(file_, ignored);
}

}  // namespace qx
