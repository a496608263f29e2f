/*
 * Converts between raw text and XML entities by chained whole-string replacements, so their order
 * decides the result.
 */
#include "ChannelKeys/XmlText.hpp"

namespace orlen {

namespace {
// The scan resumes after each match in the source, so inserted text is not searched again; `from`
// must not be empty, or the loop would not advance.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
        out.append(text, at, hit - at).append(to);
    out.append(text, at, std::string::npos);
    return out;
}
}  // namespace

std::string XmlText::decodeOnce(std::string_view text) {
    std::string out(text);
    out = replaced(std::move(out), "&lt;", "<");
    out = replaced(std::move(out), "&gt;", ">");
    out = replaced(std::move(out), "&quot;", "\"");
    out = replaced(std::move(out), "&apos;", "'");
    return replaced(std::move(out), "&amp;", "&");
}

std::string XmlText::escape(std::string_view text) {
    std::string out(text);
    // Goes first: later, it would turn the "&lt;" made from "<" into "&amp;lt;".
    out = replaced(std::move(out), "&", "&amp;");
    out = replaced(std::move(out), "<", "&lt;");
    out = replaced(std::move(out), ">", "&gt;");
    return replaced(std::move(out), "\"", "&quot;");
}

}  // namespace orlen
