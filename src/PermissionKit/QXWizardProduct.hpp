#pragma once
// The product that owns the permissions: its display name, the slug that
// names its per-user folder (~/.<slug>/), two optional pieces of wizard copy,
// the application ids it shipped under before and the install folders it
// owns (both read by the legacy identity repair).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// An install folder of the product's and what to do with a leftover copy found in it.
struct QXOwnedBundleFolder {
    enum class Action { remove, rename };
    std::filesystem::path path;
    Action action = Action::remove;
    bool operator==(const QXOwnedBundleFolder&) const = default;
};

struct QXWizardProduct {
    std::string name;
    std::string slug;
    std::optional<std::string> reopenHint;
    std::optional<std::string> summaryLead;
    std::vector<std::string> legacyBundleIdentifiers;
    std::vector<QXOwnedBundleFolder> ownedBundleFolders;

    // The product a wizard holds before it is configured: "App", slug "app".
    static QXWizardProduct placeholder();

    // The Name= of this application's desktop entry among `dataFolders`
    // (AppIdentity's search), else `name`.
    std::string bundleDisplayName(const std::vector<std::filesystem::path>& dataFolders) const;

    bool operator==(const QXWizardProduct&) const = default;
};

}  // namespace qx
