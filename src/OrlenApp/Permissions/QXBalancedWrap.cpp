/*
 * Evens out wrapped text by searching for the narrowest width that adds no height. Measuring and
 * allocating both go through `balanced`, so the height reported for a width and the width later
 * given to the child agree. Results for a label come from a cache; another kind of child is
 * searched afresh on each call.
 */
#include "OrlenApp/Permissions/QXBalancedWrap.hpp"

#include <gtk/gtk.h>
#include <pangomm/context.h>

#include <algorithm>
#include <cmath>

namespace qx {

QXBalancedWrap::QXBalancedWrap(Gtk::Widget* child) { setChild(child); }

double QXBalancedWrap::heightAt(double width) const {
    ++measures_;
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    child_->measure(Gtk::Orientation::VERTICAL, static_cast<int>(std::floor(width)), minimum, natural, mb, nb);
    return natural;
}

// Text, font and attributes are joined by a separator character, so a change in one of them gives
// a new key. A child that is not a label gets an empty key, which `balanced` takes as "do not
// cache".
std::string QXBalancedWrap::key() const {
    auto* label = dynamic_cast<Gtk::Label*>(child_);
    if (!label) return {};
    std::string k = label->get_text();
    k += '\x1f';
    k += label->get_pango_context()->get_font_description().to_string();
    if (PangoAttrList* attrs = gtk_label_get_attributes(label->gobj())) {
        char* text = pango_attr_list_to_string(attrs);
        k += '\x1f';
        k += text ? text : "";
        g_free(text);
    }
    return k;
}

double QXBalancedWrap::unwrappedWidth(int natural) const {
    // A wrapping label asks for little width of its own; its text on one line is
    // what it would fill.
    auto* label = dynamic_cast<Gtk::Label*>(child_);
    if (!label) return natural;
    // A copy is unwrapped because the label's own layout must keep its width for drawing. The copy
    // is owned here and released below.
    PangoLayout* layout = pango_layout_copy(gtk_label_get_layout(label->gobj()));
    pango_layout_set_width(layout, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    int marginless = width + label->get_margin_start() + label->get_margin_end();
    return std::max(marginless, natural);
}

QXBalancedWrap::Size QXBalancedWrap::balanced(double W) const {
    if (!child_ || !std::isfinite(W) || W <= 1) return {};
    const std::string k = key();
    if (!k.empty())
        if (auto it = cache_.find({k, W}); it != cache_.end()) return it->second;
    int minimum = 0, natural = 0, mb = -1, nb = -1;
    child_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, mb, nb);
    const double fw = std::min(unwrappedWidth(natural), W);
    const double fh = heightAt(W);
    const double limit = fh + 0.5;
    double lo = 0, hi = fw;
    for (int i = 0; i < steps; ++i) {
        const double mid = (lo + hi) / 2;
        // Below the child's minimum width the height counts as infinite, so the search moves up
        // without measuring. With fw 200 the first mid is 100, and 14 halvings leave a range of
        // about 0.012.
        const double h = mid < minimum ? INFINITY : heightAt(mid);
        if (!std::isnan(h) && h <= limit)
            hi = mid;
        else
            lo = mid;
    }
    const double w = std::min(hi + 1, W);
    const double h = heightAt(w);
    const Size size = h <= limit ? Size{w, h} : Size{fw, fh};
    if (!k.empty()) {
        if (cache_.size() > 64) cache_.clear();
        cache_[{k, W}] = size;
    }
    return size;
}

void QXBalancedWrap::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& mb,
                                   int& nb) const {
    if (orientation != Gtk::Orientation::VERTICAL || !child_ || for_size <= 1)
        return QXBin::measure_vfunc(orientation, for_size, minimum, natural, mb, nb);
    const Size s = balanced(for_size);
    minimum = natural = static_cast<int>(std::ceil(s.height));
    mb = nb = -1;
}

void QXBalancedWrap::size_allocate_vfunc(int width, int height, int baseline) {
    if (!child_) return;
    if (width <= 1) return QXBin::size_allocate_vfunc(width, height, baseline);
    // Rounding up keeps the child from getting less than its balanced width. In a width of 301, a
    // child of 200 has 50 before it and 51 after.
    const int w = std::min(width, static_cast<int>(std::ceil(balanced(width).width)));
    child_->size_allocate(Gtk::Allocation((width - w) / 2, 0, w, height), -1);
}

}  // namespace qx
