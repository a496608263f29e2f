#pragma once
// Where the Coming Soon press self-test learns which control to click: a view
// hands each control it draws under the control's name. The composition root
// makes one only while the press plan runs; otherwise views get none and
// attach nothing.
#include <string>

namespace Gtk {
class Widget;
}

namespace orlen {

class FrameProbe {
public:
    virtual ~FrameProbe() = default;
    // `control` now shows under `id`; its frame is read when it is clicked.
    virtual void record(const std::string& id, Gtk::Widget& control) = 0;
};

}  // namespace orlen
