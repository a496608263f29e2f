#include "PermissionKit/QXWizardProduct.hpp"

#include "Platform/AppIdentity.hpp"

namespace qx {

QXWizardProduct QXWizardProduct::placeholder() { return QXWizardProduct{"App", "app", std::nullopt, std::nullopt, {}, {}}; }

std::string QXWizardProduct::bundleDisplayName(const std::vector<std::filesystem::path>& dataFolders) const {
    return orlen::AppIdentity::desktopEntryName(dataFolders).value_or(name);
}

}  // namespace qx
