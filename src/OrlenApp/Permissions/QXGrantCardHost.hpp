#pragma once
// Where the grant card stands: the wizard window gives a slot at its foot (an
// overlay over its content), and none while the window is not up. The window
// is a higher layer's; it implements this and hands it to the drag helper.
namespace Gtk {
class Overlay;
}

namespace qx {

class QXGrantCardHost {
public:
    virtual ~QXGrantCardHost() = default;
    virtual Gtk::Overlay* cardSlot() = 0;
};

}  // namespace qx
