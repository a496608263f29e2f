#pragma once
// The wizard's two looks: the checklist (the default) and the stepper. The
// environment's "QX_PERMISSION_WIZARD_STYLE" wins, then the standard store's
// `PermissionKitSettings::wizardStyle`, then the application's own preference; each
// counts only when it is exactly a raw value ("checklist", "stepper").
#include <optional>
#include <string_view>

#include "Platform/Environment.hpp"

namespace orlen {
class Defaults;
}

namespace qx {

enum class QXWizardStyle { stepper, checklist };

struct QXWizardStyles {
    static constexpr const char* environmentVariable = "QX_PERMISSION_WIZARD_STYLE";
    static constexpr QXWizardStyle fleetDefault = QXWizardStyle::checklist;

    static std::string_view rawValue(QXWizardStyle style);
    static std::optional<QXWizardStyle> fromRaw(std::string_view raw);
    // `standard`: the standard preference store (not the wizard's).
    static QXWizardStyle current(const orlen::EnvMap& environment, const orlen::Defaults& standard,
                                 std::optional<QXWizardStyle> appPreference = std::nullopt);
};

}  // namespace qx
