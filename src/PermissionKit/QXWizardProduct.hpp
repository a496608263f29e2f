#pragma once
// The product that owns the permissions: its display name, the slug that
// names its per-user folder (~/.<slug>/), two optional pieces of wizard copy,
// the application ids it shipped under before and the install folders it
// owns (both read by the legacy identity repair).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// An install folder of the product's (a folder of install prefixes, such as
// ~/.local/opt) and what to do with a leftover copy found in it.
struct QXOwnedBundleFolder {
    enum class Disposition { remove, rename };
    // As declared; may begin with "~".
    std::filesystem::path path;
    Disposition disposition = Disposition::remove;

    // "remove" or "rename".
    static std::string_view rawValue(Disposition disposition);
    // Exactly "remove" or "rename"; none for any other text.
    static std::optional<Disposition> dispositionNamed(std::string_view raw);
    // `path` with "~" expanded against `home`, links resolved (as far as the
    // folders exist) and "." and ".." folded.
    std::filesystem::path resolvedPath(const std::filesystem::path& home) const;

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
