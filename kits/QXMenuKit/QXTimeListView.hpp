#pragma once
// The time half of the date popup: a "Type a time" box over the list of the
// day's selectable times. Return in the box checks the typed time and picks it
// or shows why not in a line under the box; rows are picked with the list's
// keys or a click. Escape in either part cancels.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/box.h>

#include "QXMenuKit/QXMenuList.hpp"
#include "QXMenuKit/QXTimeEntry.hpp"

namespace Gtk {
class Label;
class Text;
}  // namespace Gtk

namespace qx {

class QXTimeListView : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void(QXInstant)> onPick;
        std::function<void()> onCancel;
    };
    // `clock` paces the list's type-ahead.
    QXTimeListView(QXTimeListInput input, double maxHeight, std::shared_ptr<orlen::Clock> clock, Callbacks callbacks);
    ~QXTimeListView() override;

    // Return in the box: picks the typed time or shows the refusal.
    void commitTyped();
    const std::optional<std::string>& refusal() const { return bad_; }
    Gtk::Text& typeField() { return *text_; }
    QXMenuList<QXInstant>& list() { return *list_; }
    const std::vector<QXTime::Slot>& slots() const { return slots_; }

    // The whole view drawn still (no field): the box with `previewTyped` or
    // the muted placeholder, then the rows with the selection's row lit.
    // Answers the height drawn.
    static double paintStill(Gtk::Snapshot& s, double width, const QXTimeListInput& input,
                             const std::optional<std::string>& previewTyped, const QXResolved& r, double textScale);

private:
    class TypeBox;
    void showRefusal();

    QXTimeListInput in_;
    Callbacks callbacks_;
    std::vector<QXTime::Slot> slots_;
    std::optional<std::string> bad_;
    Gtk::Text* text_ = nullptr;
    TypeBox* box_ = nullptr;
    Gtk::Label* refusal_ = nullptr;
    QXMenuList<QXInstant>* list_ = nullptr;
};

}  // namespace qx
