#pragma once
// A label that fits its text into a number of lines at its allocated width:
// it measures with Pango at the full size and steps the size down to a
// minimum scale (by 2.5 % at a time) until the text takes no more lines;
// what still does not fit is ellipsized at the end at that minimum. Parts of
// the text can be emphasised (semibold, in their own colour) by UTF-8 byte
// ranges. GTK's own label wraps and ellipsizes but never shrinks.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include "QXMenuKit/QXColor.hpp"

namespace qx {

class FitLabel : public Gtk::Widget {
public:
    struct Span {
        int start = 0, end = 0;  // byte offsets into the text
        bool operator==(const Span&) const = default;
    };

    FitLabel(double pixelSize, int lines, double minimumScale);

    void set(std::string text, std::vector<Span> emphasis, QXColor color, QXColor emphasisColor);
    const std::string& text() const { return text_; }
    const std::vector<Span>& emphasis() const { return emphasis_; }
    // The scale the last allocation chose, and whether the text was cut there.
    double scale() const { return scale_; }
    bool ellipsized() const;
    int lineCount() const;

    // The byte range of the last occurrence of `part` in `text` (case-sensitive).
    static std::optional<Span> lastOccurrence(const std::string& text, const std::string& part);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // Lays the text out at `width` and returns the scale that fits.
    double fit(const Glib::RefPtr<Pango::Layout>& layout, int width) const;
    void style(const Glib::RefPtr<Pango::Layout>& layout, double scale, bool cut, int width) const;

    double pixelSize_;
    int lines_;
    double minimumScale_;
    std::string text_;
    std::vector<Span> emphasis_;
    QXColor color_{}, emphasisColor_{};
    double scale_ = 1;
    Glib::RefPtr<Pango::Layout> layout_;
};

}  // namespace qx
