#pragma once
// The wizard's facts as the permission record, the decision log and the
// test-machine hooks read them: whether this process runs one of the
// wizard's tools (judged once from its arguments), the product and the prior
// reading its last configuration left, and the test-machine verdict.
#include <string>
#include <vector>

#include "PermissionKit/QXWizardFacts.hpp"

namespace qx {

class QXWizardRunFacts final : public QXWizardFacts {
public:
    // `arguments`: the process's, program first; `testMachine`: the verdict, judged once at start.
    QXWizardRunFacts(const std::vector<std::string>& arguments, bool testMachine);

    bool isCLIQuestion() const override { return cliQuestion_; }
    const QXWizardProduct& product() const override { return product_; }
    std::string priorRecordReason() const override { return prior_; }
    bool isTestMachine() const override { return testMachine_; }

    void configured(QXWizardProduct product, std::string priorReason);

private:
    bool cliQuestion_;
    QXWizardProduct product_ = QXWizardProduct::placeholder();
    std::string prior_;
    bool testMachine_;
};

}  // namespace qx
