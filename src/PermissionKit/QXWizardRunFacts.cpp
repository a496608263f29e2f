/*
 * Judges the arguments once at construction, then holds the product and prior reading that each
 * call to configured replaces together.
 */
#include "PermissionKit/QXWizardRunFacts.hpp"

#include "PermissionKit/QXPermissionWizard.hpp"

namespace qx {

QXWizardRunFacts::QXWizardRunFacts(const std::vector<std::string>& arguments, bool testMachine)
    : cliQuestion_(QXPermissionWizard::isCLIQuestion(arguments)), testMachine_(testMachine) {}

void QXWizardRunFacts::configured(QXWizardProduct product, std::string priorReason) {
    product_ = std::move(product);
    prior_ = std::move(priorReason);
}

}  // namespace qx
