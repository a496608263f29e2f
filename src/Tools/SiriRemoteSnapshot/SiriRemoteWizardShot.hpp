#pragma once
// The "Apple TV Remote" window's content drawn for review, as it stands now,
// laid out at its full height. Main loop only.
#include <filesystem>
#include <memory>

#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"
#include "Platform/Timeline.hpp"
#include "SchemeShot/SchemeShot.hpp"

namespace orlen {

struct SiriRemoteWizardShot {
    // Renders one appearance off screen to <dir>/<name>.png; answers the
    // writer's status (0 written).
    using ShotWriter = SchemeShot::Writer;
    // The window as it stands now, light then dark, 560 wide on grey, into
    // "wizard-light.png" and "wizard-dark.png" of `folder`. Both are
    // attempted; 0 when both were written, else the status of the first that
    // failed.
    static int snapshot(const std::filesystem::path& folder, SiriRemotePairing& pairing, SiriRemoteInput& input,
                        BluetoothPaneAutomation& bluetooth, std::shared_ptr<Timeline> time, const ShotWriter& write);
};

}  // namespace orlen
