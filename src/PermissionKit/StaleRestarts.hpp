#pragma once
// The record of quiet restarts: "stale-grant-restarts.json" beside the
// permission record holds the time of every quiet restart (seconds since
// 1970) as a JSON array of numbers; "stale-grant-restarts.early.json" beside
// it holds those made while the login was still settling. An entry counts
// for ten minutes (one dated in the future counts too). A missing, unreadable
// or malformed file reads as no restarts; a malformed or unreadable one is
// set aside ("refused-<file>") before the next record replaces it atomically.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class QXPermissionState;

class StaleRestarts {
public:
    static constexpr const char* fileName = "stale-grant-restarts.json";
    static constexpr double window = 600;
    // Restarts allowed in the window: usually two; four, counted apart, while the login settles.
    static constexpr int usualLimit = 2;
    static constexpr int settlingLimit = 4;

    // The usual file is `fileURLOverride` when given, else the one beside `state`'s record.
    StaleRestarts(const QXPermissionState& state, std::optional<std::filesystem::path> fileURLOverride = std::nullopt);

    std::filesystem::path fileURL() const;
    // The usual file in force with "early" put before its extension.
    std::filesystem::path earlyFileURL() const;

    // The usual record's entries still within the window at `now`.
    std::vector<double> recent(double now) const { return read(fileURL(), now); }
    static std::vector<double> read(const std::filesystem::path& file, double now);
    // Appends `now` to the early or the usual record, dropping entries that aged out.
    void record(double now, bool early) const;

    // The entries of `bytes` within the window; none when they are not an
    // array of finite numbers.
    static std::optional<std::vector<double>> parse(std::string_view bytes, double now);

private:
    const QXPermissionState& state_;
    std::optional<std::filesystem::path> override_;
};

}  // namespace qx
