#pragma once
// The checklist demo's rules, for unattended test machines: its timetable
// (for permission i, counted from 0: the act on its row at 2 + 7i s, the
// marker naming ids 0..i at 6 + 7i s; the end at 7n + 3 s), the demo copies
// of the permissions whose reading is "the marker names my id", and its
// lines, one compact JSON object each.
//
// The marker file "qx-checklist-demo-granted" decides grants during the
// demo, so it lives in this user's runtime folder ($XDG_RUNTIME_DIR, never a
// shared temporary folder): written by atomic replace with mode 0600, read
// only when it is a regular file of this user reached without following a
// link; anything else reads as empty, so nothing counts as granted.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXPermission.hpp"
#include "Platform/Environment.hpp"

namespace qx {

struct QXChecklistDemo {
    static constexpr const char* flag = "--checklist-demo";
    static constexpr const char* act = "QXChecklistDemoAct";
    static constexpr const char* notTestMachine = "--checklist-demo runs only on a test computer";
    static constexpr const char* wrongStyle = "set QX_PERMISSION_WIZARD_STYLE=checklist";
    static constexpr const char* noRuntimeFolder = "--checklist-demo needs XDG_RUNTIME_DIR for its marker file";

    enum class Kind { act, mark, exit };
    struct Step {
        double at = 0;   // seconds after the timetable is scheduled
        Kind kind = Kind::act;
        std::size_t index = 0;  // the permission acted on or marked up to
        bool operator==(const Step&) const = default;
    };
    // Act and mark for each permission in turn, then the end.
    static std::vector<Step> plan(std::size_t permissions);

    // Copies reading "held" exactly when `markerText()` names their id (one
    // id a line); no checkbox reading, request, picture or hero, no manual
    // drag and no quiet restart.
    static std::vector<QXPermission> demoCopies(const std::vector<QXPermission>& permissions,
                                                std::function<std::string()> markerText);
    // Whether `text` (ids, one a line) names `id`.
    static bool names(const std::string& text, const std::string& id);

    static std::string refusal(const std::string& reason, const std::optional<std::string>& hwModel = std::nullopt);
    static std::string startLine(const std::vector<std::string>& ids, const std::string& hwModel);
    // {"t":S} with exactly two decimals.
    static std::string stepLine(double seconds);
};

class QXChecklistDemoMarker {
public:
    static constexpr const char* fileName = "qx-checklist-demo-granted";

    explicit QXChecklistDemoMarker(std::filesystem::path file) : file_(std::move(file)) {}
    // The marker in $XDG_RUNTIME_DIR; none when the variable is unset, not
    // absolute, or not a folder of this user.
    static std::optional<QXChecklistDemoMarker> inRuntimeFolder(const orlen::EnvMap& environment);

    const std::filesystem::path& file() const { return file_; }
    // Ids joined by "\n", replacing the file atomically with mode 0600; the
    // failure's text, or none.
    std::optional<std::string> write(const std::vector<std::string>& ids) const;
    // The text, or "" for a missing file, a link, anything but a regular
    // file, or a file of another owner.
    std::string read() const;
    void remove() const;

private:
    std::filesystem::path file_;
};

}  // namespace qx
