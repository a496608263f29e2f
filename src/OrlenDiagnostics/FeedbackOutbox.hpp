#pragma once
// The copies of feedback reports kept until the service accepts them: the
// folder "FeedbackOutbox" in the support folder (0700), one file per report
// named by a fresh UUID plus ".json" (0600, written whole), holding exactly
// the bytes posted. The copies hold what users wrote and their addresses, so
// each save also lets go of old ones: at most the newest `keepCount` stay,
// none older than `keepSeconds`. Nothing here throws or reports a failure.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orlen {

class FeedbackOutbox {
public:
    static constexpr const char* folderName = "FeedbackOutbox";
    static constexpr std::size_t keepCount = 20;
    static constexpr double keepSeconds = 30 * 86'400;

    explicit FeedbackOutbox(const std::filesystem::path& supportFolder);

    const std::filesystem::path& directory() const { return directory_; }

    // Makes the folder (0700) when missing, writes the copy and prunes;
    // the copy's path, or none when it could not be written.
    std::optional<std::filesystem::path> save(std::string_view bytes, double now) const;
    // Deletes the copy; nothing to do without one, and a failure is ignored.
    void remove(const std::optional<std::filesystem::path>& copy) const;
    // The copies in the folder ("<UUID>.json"), newest first.
    std::vector<std::filesystem::path> copies() const;

private:
    void prune(double now) const;

    std::filesystem::path directory_;
};

}  // namespace orlen
