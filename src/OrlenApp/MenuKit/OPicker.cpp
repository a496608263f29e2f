/*
 * Works out a picker's width from its titles. Titles measuring 80.2 and 61 give 81 + 57 = 138,
 * raised to a minWidth of 160; the cap is applied last and beats a minWidth of 400.
 */
#include "MenuKit/OPicker.hpp"

#include <algorithm>
#include <cmath>

#include "QXMenuKit/QXText.hpp"

namespace orlen {

double OPickerWidth::measure(const std::string& title) {
    return qx::QXText::measure(qx::QXText::layout(title, qx::QXFont::system(15))).width;
}

double OPickerWidth::width(const std::vector<std::string>& titles, double minWidth,
                           const std::function<double(const std::string&)>& measure) {
    double natural = empty;
    if (!titles.empty()) {
        double widest = 0;
        for (const auto& t : titles) widest = std::max(widest, measure(t));
        natural = std::ceil(widest) + chrome;
    }
    return std::min(cap, std::max(natural, minWidth));
}

}  // namespace orlen
