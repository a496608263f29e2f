#pragma once
// The jump palette's content: 620 × 440 on the dark palette's surface with a
// rounded edge, the search field on top and the rows under it. Up and Down
// move the selection (no wrap), typing puts it back on the first row, Return
// or a click runs a row, Escape closes. A query that is not blank adds a last
// row that searches the library for it. The view is made once and kept
// between openings: `reset` refills it, and the row widgets are reused, so
// opening and typing only change the texts that differ.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "Home/JumpPalette.hpp"

namespace orlen {

class SymbolView;

class JumpView : public Gtk::Box {
public:
    static constexpr int width = 620;
    static constexpr int height = 440;
    static constexpr const char* placeholder = "Jump to a channel, a place, or search the library";

    struct Actions {
        std::function<void(const std::string& text)> searchLibrary;
        std::function<void()> dismiss;
        std::function<void()> used;  // a row ran (the usage count)
        // Whether a key press is the jump shortcut (which closes the palette
        // while its field holds the keys).
        std::function<bool(unsigned keyval, unsigned modifiers)> isJumpChord;
    };

    JumpView(std::vector<JumpPalette::Row> all, Actions actions, const std::string& query = "");
    ~JumpView() override;

    // Ready for another opening: these rows, this query, the first row
    // selected and the list at its top.
    void reset(std::vector<JumpPalette::Row> all, const std::string& query);

    // What the list shows for the current query, the search row last.
    std::vector<JumpPalette::Row> shown() const;
    // Runs the row at `index` of `shown()` (out of range: nothing).
    void run(int index);
    int selected() const { return selected_; }
    // Down (+1) or Up (-1), without wrapping.
    void moveSelection(int delta);
    std::string query() const;
    Gtk::Entry& field() { return field_; }
    // The keyboard focus is in the search field.
    bool fieldFocused() const;
    // The keyboard focus is anywhere in the palette.
    bool holdsFocus() const;
    Gtk::ScrolledWindow& list() { return scroller_; }
    // The drawn entry of row `index` of `shown()`, null when out of range.
    Gtk::Widget* entry(int index) const;
    const std::vector<JumpPalette::Row>& all() const { return all_; }
    // Expires when the view is gone.
    std::weak_ptr<bool> life() const { return alive_; }

    // The trimmed text the search row searches for ("" for a blank query).
    static std::string trimmed(const std::string& query);

private:
    void rebuild();
    void paintSelection();
    void scrollToSelection();
    void scrollNow();
    // Row widget `index`, made when the list first needs that many.
    struct Drawn;
    Drawn& drawnRow(size_t index);
    void fill(Drawn& drawn, const JumpPalette::Row& row);

    std::vector<JumpPalette::Row> all_;
    Actions actions_;
    int selected_ = 0;
    Gtk::Entry field_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rowsBox_{Gtk::Orientation::VERTICAL, 2};
    struct Drawn {
        Gtk::Box* box = nullptr;
        SymbolView* symbol = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Label* detail = nullptr;
        std::string symbolName;
        bool selected = false;
    };
    // Every row widget made so far; the first `count_` show the current rows.
    std::vector<Drawn> drawn_;
    size_t count_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<sigc::connection> fieldSignals_;
    int scrollTicks_ = 0;
};

}  // namespace orlen
