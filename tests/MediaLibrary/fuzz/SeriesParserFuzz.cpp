// libFuzzer target: the series parser and the library place take any bytes as
// a path and must answer without a fault; a series found is never empty and an
// episode title is never a single character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "I18n/Graphemes.hpp"
#include "MediaLibrary/SeriesParser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);
    if (auto info = orlen::SeriesParser::parse(path)) {
        if (info->series.empty()) std::abort();
        if (info->season < 0 || info->episode < 0) std::abort();
        if (info->episodeTitle && orlen::unicode::graphemeCount(*info->episodeTitle) < 2) std::abort();
    }
    (void)orlen::SeriesParser::libraryPlace(path);
    return 0;
}
