#pragma once
// The permission lint's two scripted demonstrations, for unattended test
// machines (a virtual machine running a test instance):
//
// - "--checklist-demo": opens the checklist wizard over demo copies of the
//   catalogue's permissions whose reading is the marker file in this user's
//   runtime folder, then acts on the rows on the timetable (the act at
//   2 + 7i s, the marker naming ids 0..i at 6 + 7i s, the end at 7n + 3 s),
//   one line a step. 9 off a test machine, 2 outside the checklist style or
//   without a runtime folder, 0 once the timetable ran out.
// - "--drag-demo [PANE] [--seconds N] [--out DIR]": shows the wizard and the
//   grant card for PANE and writes, every second for N ticks, where the card
//   stands, which window is in front and whether the administrator's prompt
//   is up (also to DIR/"drag-demo.jsonl"). 9 unless QX_DRAG_DEMO is "1" and
//   nobody touched the session for two minutes, 2 for an unknown pane, 0 when
//   the grant arrived or was held with the card seen, else 3.
//
// Each demo runs the main loop until its end and answers its status from
// there, so everything it made is taken down before the process ends. The
// application's permission layer a demo drives is made by the root
// (`MakeLayer`), without a main window.
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/EntryServices.hpp"

namespace qx {
class QXPermissionDragHelper;
class QXPermissionProbes;
class QXPermissionWizard;
class QXPermissionWizardWindow;
}  // namespace qx

namespace orlen {

class NotificationCenter;

// The application's permission layer with its wizard window, as a demo
// drives it.
class PermissionDemoLayer {
public:
    virtual ~PermissionDemoLayer() = default;
    // The catalogue's configuration.
    virtual void configure(bool writeState) = 0;
    virtual qx::QXPermissionProbes& probes() = 0;
    virtual qx::QXPermissionWizard& wizard() = 0;
    virtual qx::QXPermissionWizardWindow& window() = 0;
    virtual qx::QXPermissionDragHelper& helper() = 0;
};

struct PermissionDemoTool {
    // The layer over the system's devices, posting on `center`; the wizard's
    // quit calls `quit`.
    using MakeLayer =
        std::function<std::unique_ptr<PermissionDemoLayer>(NotificationCenter& center, std::function<void()> quit)>;

    static int checklist(EntryServices& services, const MakeLayer& layer, std::ostream& out, std::ostream& err);
    // `idleSeconds`: the session's time without input (none: unknown).
    static int drag(const std::string& pane, const std::vector<std::string>& arguments, EntryServices& services,
                    const MakeLayer& layer, std::optional<double> idleSeconds, std::ostream& out,
                    std::ostream& err);
    // The session's reading (the X server's or GNOME's idle monitor).
    static std::optional<double> sessionIdle(const EnvMap& environment);
};

}  // namespace orlen
