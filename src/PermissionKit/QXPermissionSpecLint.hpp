#pragma once
// The permission copy lint: holds every permission's copy to a fixed bar of
// eight rules (a unique id, three concrete bullets, a boundary that states a
// limit and is no marketing line, a benefit, what skipping costs, a pane link,
// the rows to add for a drag-in pane, a dialog picture for both appearances)
// and reports each failed rule as a finding. It changes nothing.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXPermission.hpp"

namespace qx {

// The copy-bearing view of one permission.
struct QXPermissionSpec {
    std::string id;
    std::string title;
    std::string benefit;
    std::vector<std::string> bullets;
    std::string boundary;
    std::string settingsURL;
    bool isOptional = false;
    std::optional<std::string> costOfSkipping;
    std::vector<std::string> rowsToTick;
    bool requiresManualDrag = false;
    std::optional<std::string> dialogImageName;
    std::function<bool()> probe;

    // The record of a permission (no probe).
    static QXPermissionSpec of(const QXPermission& permission);
};

struct QXPermissionLintFinding {
    std::string permissionID;
    std::string rule;
    std::string detail;
    // "[<id>] <rule>: <detail>"
    std::string description() const;
    bool operator==(const QXPermissionLintFinding&) const = default;
};

struct QXPermissionSpecLint {
    // Whether a picture named `name` exists for the appearance (true: dark).
    using ImageTest = std::function<bool(const std::string& name, bool dark)>;
    using Check = std::function<std::vector<QXPermissionLintFinding>(const std::vector<QXPermissionSpec>&, const ImageTest&)>;

    static std::vector<QXPermissionLintFinding> check(const std::vector<QXPermissionSpec>& specs,
                                                      const ImageTest& resolveImage);
    // The application's permissions, with pictures looked up among `images`
    // (QXPermission::resolveDialogImage).
    static std::vector<QXPermissionLintFinding> check(const std::vector<QXPermission>& permissions,
                                                      const std::filesystem::path& images);

protected:
    // `check` over the specs, as a `Check`.
    static std::vector<QXPermissionLintFinding> checkSpecs(const std::vector<QXPermissionSpec>& specs,
                                                           const ImageTest& resolveImage) {
        return check(specs, resolveImage);
    }
};

}  // namespace qx
