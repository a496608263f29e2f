#pragma once
// The agenda's cell grid: as many columns of at least `minColumn` points as
// the width holds (one below that), sharing the width, `spacing` between
// columns and rows, cells in order row by row, each row as tall as its
// tallest cell and every cell at the top of its row.
#include <vector>

#include <gtkmm/widget.h>

namespace orlen {

class CSColumns : public Gtk::Widget {
public:
    CSColumns(double minColumn, double spacing);
    ~CSColumns() override;

    void append(Gtk::Widget& cell);
    const std::vector<Gtk::Widget*>& cells() const { return cells_; }
    // The columns a width holds.
    static int columnsFor(double width, double minColumn, double spacing);
    int columns() const { return columns_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    // The rows' heights at `width`.
    std::vector<int> rowHeights(int width, int columns, bool natural) const;
    double min_, spacing_;
    int columns_ = 1;
    std::vector<Gtk::Widget*> cells_;
};

// A row of children when their natural widths fit the width given, else a
// column of them (leading-aligned); `spacing` apart either way.
class CSFit : public Gtk::Widget {
public:
    explicit CSFit(double spacing);
    ~CSFit() override;

    void append(Gtk::Widget& child);
    // Whether the last layout set the children side by side.
    bool inRow() const { return inRow_; }
    bool fits(int width) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    int rowWidth() const;
    double spacing_;
    bool inRow_ = true;
    std::vector<Gtk::Widget*> children_;
};

}  // namespace orlen
