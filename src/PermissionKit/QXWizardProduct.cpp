/*
 * Turns what a product declares into usable values: a folder's disposition to and from its word,
 * its path to a resolved one, and a display name that falls back to the declared one.
 */
#include "PermissionKit/QXWizardProduct.hpp"

#include "Platform/AppIdentity.hpp"

namespace qx {

std::string_view QXOwnedBundleFolder::rawValue(Disposition disposition) {
    return disposition == Disposition::rename ? "rename" : "remove";
}

std::optional<QXOwnedBundleFolder::Disposition> QXOwnedBundleFolder::dispositionNamed(std::string_view raw) {
    if (raw == "remove") return Disposition::remove;
    if (raw == "rename") return Disposition::rename;
    return std::nullopt;
}

std::filesystem::path QXOwnedBundleFolder::resolvedPath(const std::filesystem::path& home) const {
    // With home /home/a, "~/.local/opt" becomes /home/a/.local/opt. A form such as "~b/x" isn't
    // expanded and counts as relative to the working directory.
    std::string text = path.string();
    if (text == "~") text = home.string();
    else if (text.starts_with("~/")) text = home.string() + text.substr(1);
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(text, ec), ec);
    // When resolving fails, the expanded text stands in and is only tidied, so its links stay
    // unresolved.
    if (ec) resolved = std::filesystem::path(text);
    return resolved.lexically_normal();
}

QXWizardProduct QXWizardProduct::placeholder() { return QXWizardProduct{"App", "app", std::nullopt, std::nullopt, {}, {}}; }

std::string QXWizardProduct::bundleDisplayName(const std::vector<std::filesystem::path>& dataFolders) const {
    return orlen::AppIdentity::desktopEntryName(dataFolders).value_or(name);
}

}  // namespace qx
