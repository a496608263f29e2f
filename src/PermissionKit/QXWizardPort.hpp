#pragma once
// What the application's permission catalogue needs of the permission wizard:
// taking the product, brand and permissions once per process, the fresh-copy
// check, and presenting. The wizard implements it.
#include <vector>

#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardProduct.hpp"

namespace qx {

class QXWizardPort {
public:
    virtual ~QXWizardPort() = default;
    // `writeState` lets the wizard write the permission record file now.
    virtual void configure(const QXWizardProduct& product, const QXWizardBrand& brand,
                           const std::vector<QXPermission>& permissions, bool writeState) = 0;
    // Installs the fresh-copy question (with a 4-second limit) and the quiet
    // restart, replacing any installed before.
    virtual void enableFreshProcessCheck() = 0;
    // Brings the wizard forward (focused when `activate`), or builds it.
    virtual void present(bool activate) = 0;
};

}  // namespace qx
