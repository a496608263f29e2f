#pragma once
// What the permission record and the decision log read of the wizard that
// owns them: whether this process is a run of one of its command-line tools,
// the product it was configured with, its account of the record it found at
// launch, and whether this machine is a test machine. The wizard implements it.
#include <string>

#include "PermissionKit/QXWizardProduct.hpp"

namespace qx {

class QXWizardFacts {
public:
    virtual ~QXWizardFacts() = default;
    // True when the process runs one of the wizard's tools ("--permission-lint",
    // "--permission-check", "--permission-windowshot", "--permission-repair-legacy"):
    // such a process writes no permission state and logs no decision.
    virtual bool isCLIQuestion() const = 0;
    // The configured product; the placeholder before configuration.
    virtual const QXWizardProduct& product() const = 0;
    // The reason of the prior reading taken at configuration; empty before.
    virtual std::string priorRecordReason() const = 0;
    // The test-machine verdict (a virtual machine running as a test instance).
    virtual bool isTestMachine() const = 0;
};

}  // namespace qx
