#pragma once
// The five XML entities of device answers and requests, as text replacements
// (no parsing): one decoding pass, and escaping for an element's text or an
// attribute's value.
#include <string>
#include <string_view>

namespace orlen {

struct XmlText {
    // One pass replacing, in this order, "&lt;" "&gt;" "&quot;" "&apos;" and
    // "&amp;" ("&amp;lt;" becomes "&lt;", not "<").
    static std::string decodeOnce(std::string_view text);
    // "&" "<" ">" and the double quote as entities, in that order; the
    // apostrophe stays.
    static std::string escape(std::string_view text);
};

}  // namespace orlen
