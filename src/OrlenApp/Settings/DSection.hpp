#pragma once
// One section of a settings form. In the rows and tidy looks: its title over
// its rows, drawn as one rounded group with a line between rows. In the dense
// look: no title, the rows one under the other, then a separator line (after
// every section, the last one too).
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>

#include "Settings/SettingsContext.hpp"

namespace orlen {

class DSection : public Gtk::Box {
public:
    static constexpr int denseSpacing = 8;

    // `rows` are managed widgets, in order.
    DSection(const SettingsContext& context, std::string title, const std::vector<Gtk::Widget*>& rows);

    // Adds one more row at the end; a row that is hidden takes no room.
    void add(Gtk::Widget& row);
    const std::string& title() const { return title_; }
    // Whether the title is drawn (never in the dense look, nor when empty).
    bool titleShown() const;

private:
    std::string title_;
    Gtk::Label heading_;
    // The rows: a list box of grouped rows, or a plain box in the dense look.
    Gtk::ListBox group_;
    Gtk::Box plain_;
    bool dense_ = false;
};

}  // namespace orlen
