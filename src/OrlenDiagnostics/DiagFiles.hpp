#pragma once
// The file rules of the diagnostics folder: folders the engine makes are
// private (0700), every file is written whole to a private temporary file
// (created 0600, never wider, so no reader sees it with the umask's mode)
// that then takes the old file's place in one step, and a file that cannot
// be read or decoded counts as absent (it is overwritten later, not set
// aside). With `spoolPermissionsDefault` on, folders and files keep the
// system's default modes instead.
#include <filesystem>
#include <optional>
#include <string_view>

#include "Core/Json.hpp"
#include "OrlenDiagnostics/DiagSabotage.hpp"

namespace orlen::DiagFiles {

// Makes `folder` and its missing parents, giving each folder it makes 0700.
// True when the folder exists afterwards.
bool makeFolder(const std::filesystem::path& folder, const DiagSabotage& sabotage);

// Replaces `path` with `bytes`, making its folder first when asked. The file
// is flushed to the disk before it takes the old one's place when `durable`
// (a file whose loss would read as absent after a power cut). False when the
// file could not be written; the old file then remains.
struct WriteOptions {
    bool makeFolder = false;
    bool durable = true;
};
bool write(const std::filesystem::path& path, std::string_view bytes, const DiagSabotage& sabotage,
           WriteOptions options);

// Compact JSON with sorted keys; false when the value cannot be written
// (text that is no UTF-8, a number that is not finite) or the write failed.
bool writeJson(const std::filesystem::path& path, const json::Value& value, const DiagSabotage& sabotage,
               WriteOptions options);

// The file's JSON document; none when it is missing, unreadable or no JSON.
std::optional<json::Value> readJson(const std::filesystem::path& path);

// Moves a file that is there but cannot be used out of the way ("refused-…"
// beside it), so the next write does not replace the only copy; anything but
// a regular file is left where it is.
void setAsideUnusable(const std::filesystem::path& path);

// A time point (seconds since 1970) as a JSON number may hold it.
std::optional<double> timeValue(const json::Value& value);

}  // namespace orlen::DiagFiles
