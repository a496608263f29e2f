// libFuzzer target: the library server's request rules take any bytes as a
// request head (and its Range line against any file size) without a fault; a
// partial range always lies inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "MediaServe/MeshHttp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t fileSize = 0;
    if (size >= 8) {
        std::memcpy(&fileSize, data, 8);
        data += 8;
        size -= 8;
        if (fileSize < 0) fileSize = -(fileSize + 1);
    }
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto length = orlen::MeshHttp::headLength(bytes);
    if (length && *length > bytes.size()) std::abort();
    auto request = orlen::MeshHttp::parse(length ? bytes.substr(0, *length) : bytes);
    if (!request) return 0;
    (void)orlen::MeshHttp::shortPath(request->target);
    auto range = orlen::MeshHttp::range(request->rangeLine, fileSize);
    if (range.kind == orlen::MeshHttp::Range::Kind::partial &&
        (range.first < 0 || range.last < range.first || range.last >= fileSize))
        std::abort();
    return 0;
}
