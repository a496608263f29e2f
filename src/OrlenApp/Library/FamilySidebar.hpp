#pragma once
// The first column of the library pane: a selectable list of the household's
// sources. "Everyone" holds "All libraries"; "Family" one row per computer
// (shown even when empty); "Cloud" one row per cloud library (only when there
// is one); "Needs your eye" the attention row while some items need a name or
// artwork. The selection and the shell's `selectedPeer` follow each other both
// ways; a source that does not answer is dimmed to 0.65 and stays selectable.
// The attention row opens the shell's attention sheet (ShellActions) and never selects.
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include "Library/PanePieces.hpp"
#include "MediaShell/Palette.hpp"
#include "MediaShell/ShellState.hpp"

namespace orlen {

class FamilySidebar : public PaintedBox {
public:
    static constexpr double offlineOpacity = 0.65;

    // One row as shown.
    struct Row {
        enum class Kind { header, everyone, family, cloud, attention };
        Kind kind = Kind::header;
        std::string text;       // header title, row name or the attention count
        std::string caption;    // "offline" or the count; empty for the others
        bool reachable = true;
        bool operator==(const Row&) const = default;
    };
    // The rows the state asks for now, top to bottom.
    static std::vector<Row> rowsOf(ShellState& state);

    FamilySidebar(ShellState& state, const Palette& palette);
    ~FamilySidebar() override;

    void setPalette(const Palette& palette);
    void refresh();

    const std::vector<Row>& rows() const { return rows_; }
    Gtk::ListBox& list() { return list_; }
    // The list row of rows()[i].
    Gtk::ListBoxRow* rowWidget(std::size_t i) const;
    // The row the list has selected, as an index into rows(), or none.
    std::optional<std::size_t> selectedIndex() const;

private:
    void rebuild();
    void select();

    ShellState& state_;
    Palette palette_;
    std::vector<Row> rows_;
    std::vector<Gtk::ListBoxRow*> widgets_;
    Gtk::ScrolledWindow scroll_;
    Gtk::ListBox list_;
    bool selecting_ = false;
    bool built_ = false;
    sigc::connection changed_;
};

}  // namespace orlen
