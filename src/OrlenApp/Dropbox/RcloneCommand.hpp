#pragma once
// The rclone back end's commands: which rclone, the two listing command
// lines, running one command with a time limit, and reading its "lsjson"
// output into index rows or folder choices. Nothing here touches the source
// object; the listing pass runs these on a worker and hands the results back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DropboxCore/DropboxIndex.hpp"

namespace orlen {

struct RcloneCommand {
    static constexpr double listLimit = 600;   // seconds per chosen folder
    static constexpr double choiceLimit = 60;  // seconds per choice parent
    static constexpr double pollSeconds = 0.2;
    static constexpr double drainSeconds = 5;
    // The room a listing's text keeps after its end, which lets the reader
    // parse it where it lies instead of copying it.
    static constexpr std::size_t readerPadding = 64;
    // What a command left on standard output (with `readerPadding` bytes of
    // room after it) and whether it exited with 0.
    struct Output {
        std::string text;
        bool ok = false;
    };

    // Where rclone may be installed, in the order they are tried.
    static const std::vector<std::string>& candidates();
    // The first of `candidates` that is an executable regular file; looked
    // up anew at every call, never searched for along PATH.
    static std::optional<std::string> find(const std::vector<std::string>& candidates);
    static std::optional<std::string> find() { return find(candidates()); }

    // "*.{aac,aiff,...,wmv}": every audio and video extension, sorted.
    static std::string includeGlob();
    // "lsjson dropbox:<folder> -R --fast-list --files-only ..." without the executable.
    static std::vector<std::string> listArguments(const std::string& folder);
    // "lsjson dropbox:<parent> --dirs-only --tpslimit 4".
    static std::vector<std::string> choiceArguments(const std::string& parent);

    // Runs `executable` with `arguments` (standard error to the null device),
    // reading its output while it runs. At `timeout` seconds it is sent
    // SIGTERM, killed 5 s later if still there, reaped, and the outcome is
    // ("", false); a launch failure gives ("", false) too. Blocks the caller.
    static Output run(const std::string& executable, const std::vector<std::string>& arguments, double timeout);

    // The rows of one chosen folder's listing: id "<folder>/<Path>", the
    // index title of Path, the kind by extension (unclassified files give no
    // row), the size; sorted by title, equal titles in rclone's order.
    // Elements without a text "Path" or a number "Size" are skipped. None
    // when the output is not a JSON array of objects.
    static std::optional<std::vector<DropboxIndex::Row>> rows(const std::string& folder, const std::string& output);
    // The folder paths of one choice parent's listing ("<parent>/<Path>",
    // the Path alone for the root), in output order; none as for `rows`.
    static std::optional<std::vector<std::string>> choicePaths(const std::string& parent, const std::string& output);

    // The pass's sentence for the folders that could not be listed; none when all could.
    static std::optional<std::string> problem(const std::vector<std::string>& failed);
    static constexpr const char* failedReason = "rclone could not list it";
};

}  // namespace orlen
