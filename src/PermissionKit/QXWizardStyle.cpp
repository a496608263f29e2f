/*
 * Picks the wizard's look by trying the sources in order of precedence, with one strict parser for
 * the two that hold text.
 */
#include "PermissionKit/QXWizardStyle.hpp"

#include "PermissionKit/PermissionKitSettings.hpp"
#include "Platform/Defaults.hpp"

namespace qx {

std::string_view QXWizardStyles::rawValue(QXWizardStyle style) {
    return style == QXWizardStyle::stepper ? "stepper" : "checklist";
}

std::optional<QXWizardStyle> QXWizardStyles::fromRaw(std::string_view raw) {
    if (raw == "stepper") return QXWizardStyle::stepper;
    if (raw == "checklist") return QXWizardStyle::checklist;
    return std::nullopt;
}

QXWizardStyle QXWizardStyles::current(const orlen::EnvMap& environment, const orlen::Defaults& standard,
                                      std::optional<QXWizardStyle> appPreference) {
    // A value that isn't a known word falls through to the next source, not to the default:
    // "Stepper" here still lets a stored "stepper" decide.
    if (auto it = environment.find(environmentVariable); it != environment.end())
        if (auto style = fromRaw(it->second)) return *style;
    if (auto stored = PermissionKitSettings::wizardStyle.stored(standard))
        if (auto style = fromRaw(*stored)) return *style;
    return appPreference.value_or(fleetDefault);
}

}  // namespace qx
