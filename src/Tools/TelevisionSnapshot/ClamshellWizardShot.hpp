#pragma once
// The "Clamshell Mode" window's content drawn for review: the view before its
// first reading, laid out at its full height. Main loop only.
#include <filesystem>
#include <memory>

#include "Platform/Timeline.hpp"
#include "SchemeShot/SchemeShot.hpp"

namespace orlen {

struct ClamshellWizardShot {
    using ShotWriter = SchemeShot::Writer;
    // The view before its first reading, light then dark, 560 wide at its full
    // height on grey, into "clamshell-light.png" and "clamshell-dark.png" of
    // `folder`. Both are attempted; 0 when both were written, else the status
    // of the first that failed.
    static int snapshot(const std::filesystem::path& folder, int floorPercent, std::shared_ptr<Timeline> time,
                        const ShotWriter& write);
};

}  // namespace orlen
