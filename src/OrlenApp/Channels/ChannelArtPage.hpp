#pragma once
// What a channel's start page says of its pictures: the icon links, best
// first, and the Open Graph properties. The page is text from outside: every
// pattern runs under a time limit and text that is not UTF-8 gives nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct ChannelArtPage {
    // The addresses as written: the touch icons in page order, then the other
    // icon links by their first size ("192x192 512x512" is 192; none or no
    // number is 0), largest first, equal sizes in page order.
    static std::vector<std::string> iconHrefs(std::string_view html);
    // The content of the first <meta property="<property>" ... content="...">
    // (property before content), with "&amp;" read as "&".
    static std::optional<std::string> metaContent(std::string_view html, std::string_view property);
};

}  // namespace orlen
