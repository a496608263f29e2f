// libFuzzer target: a start page's icon links and Open Graph properties are
// read from any bytes without a fault; every address found was written in the
// page, and a property's content is never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Channels/ChannelArtPage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    for (auto& href : orlen::ChannelArtPage::iconHrefs(page))
        if (page.find(href) == std::string_view::npos) std::abort();
    if (auto content = orlen::ChannelArtPage::metaContent(page, "og:image"); content && content->empty()) std::abort();
    return 0;
}
