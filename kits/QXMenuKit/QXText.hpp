#pragma once
// Text of the kit: laid out at absolute pixel sizes in the kit's own font, so
// neither the desktop's font nor its DPI changes a control's metrics.
#include <string>

#include <glibmm/refptr.h>

namespace Pango {
class Layout;
}

namespace qx {

struct QXFont {
    double size = 13;    // pixels (the kit's points)
    int weight = 400;    // 400 regular, 500 medium, 600 semibold, 700 bold
    bool monospacedDigits = false;
    const char* family = "Sans";

    static QXFont system(double size, int weight = 400) { return QXFont{size, weight}; }
};

enum class QXTextAlign { leading, center, trailing };

struct QXTextSize {
    double width = 0;
    double height = 0;
    double baseline = 0;  // from the top of the first line
};

struct QXText {
    // A layout of `text` in `font`. With `maxWidth` > 0 the text keeps to one
    // line, cut with an ellipsis at its end when it does not fit (or wraps
    // when `wrap`); alignment applies within `maxWidth`.
    static Glib::RefPtr<Pango::Layout> layout(const std::string& text, const QXFont& font, double maxWidth = 0,
                                              QXTextAlign align = QXTextAlign::leading, bool wrap = false);
    static QXTextSize measure(const Glib::RefPtr<Pango::Layout>& layout);
};

}  // namespace qx
