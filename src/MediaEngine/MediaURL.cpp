/*
 * Cuts the last path component out of a file path or URL text by string search alone, with no
 * percent-decoding.
 */
#include "MediaEngine/MediaURL.hpp"

namespace orlen {

std::string MediaURL::lastPathComponent() const {
    std::string path = text;
    if (!isFile) {
        auto scheme = path.find("://");
        auto start = scheme == std::string::npos ? 0 : path.find('/', scheme + 3);
        path = start == std::string::npos ? std::string() : path.substr(start);
        auto end = path.find_first_of("?#");
        if (end != std::string::npos) path.resize(end);
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace orlen
