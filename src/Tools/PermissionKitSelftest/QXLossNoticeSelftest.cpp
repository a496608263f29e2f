/*
 * Runs the loss rules inherited from QXLossNotice on small fixed sets and hands each label and
 * result to the caller's callback, which does the counting. Nothing is stored between cases, so
 * their order is free.
 */
#include "PermissionKitSelftest/QXLossNoticeSelftest.hpp"

#include <set>
#include <vector>

namespace qx {

void QXLossNoticeSelftest::selftest(const std::function<void(const std::string&, bool)>& check) {
    using Set = std::set<std::string>;
    using List = std::vector<std::string>;
    check("loss notice: a new loss is notified once (control)", newlyLost({"accessibility"}, {}) == Set{"accessibility"});
    check("loss notice: the same loss again in one episode is not notified twice (decoy)",
          newlyLost({"accessibility"}, {"accessibility"}).empty());
    // The second argument holds what was already notified: {accessibility, screen} less
    // {accessibility} leaves screen.
    check("loss notice: a second permission lost later gets its own notice",
          newlyLost({"accessibility", "screen"}, {"accessibility"}) == Set{"screen"});
    check("loss notice: recovery ends the episode, so a later loss notifies again",
          afterHeld({"accessibility"}, {"accessibility"}).empty());
    // Screen reads held here, which must not clear accessibility from the surfaced set.
    check("loss notice: a permission still lost stays surfaced (decoy)",
          afterHeld({"accessibility"}, {"screen"}) == Set{"accessibility"});
    check("quiet loss: a permission held last run that reads off is a loss (control)",
          quietLossIDs({"screen"}, {}, {"screen"}, false) == List{"screen"});
    check("quiet loss: an optional permission never granted is setup, not a loss (decoy: Dorrimel 222, Nov 23)",
          quietLossIDs({"screen", "microphone", "calendar"}, {"microphone", "calendar"}, {"screen"}, false) ==
              List{"screen"});
    // The last-run set is empty, yet screen counts: the final true makes the required permissions
    // lost without that record.
    check("quiet loss: another identity loses every required permission, never an optional one",
          quietLossIDs({"screen", "microphone"}, {"microphone"}, {}, true) == List{"screen"});
}

}  // namespace qx
