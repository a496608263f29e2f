#pragma once
// What the updater's service hands to the update's own work: the check of the
// feed with its download and install, and the restore of a swap cut off by a
// crash or power loss. The application binds the subsystem that does them.
namespace qx {

class UpdateFlow {
public:
    virtual ~UpdateFlow() = default;
    // At launch, on the main thread, before the location rule is applied.
    virtual void restoreCutOffSwapAtLaunch() = 0;
    // One check, on the updater's work queue; `interactive` when the user asked.
    virtual void runCheck(bool interactive) = 0;
};

}  // namespace qx
