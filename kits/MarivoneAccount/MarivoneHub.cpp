#include "MarivoneAccount/MarivoneHub.hpp"

#include <string>

#include "Core/Ascii.hpp"

namespace marivone {

namespace {

// A dotted quad whose first number is 127.
bool isLoopbackQuad(std::string_view host) {
    int parts = 0;
    size_t start = 0;
    int first = -1;
    while (true) {
        size_t end = host.find('.', start);
        std::string_view part = host.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        if (parts == 0) first = value;
        ++parts;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts == 4 && first == 127;
}

bool isLoopbackHost(std::string_view host) {
    std::string lower = orlen::Ascii::lower(host);
    if (lower == "localhost" || lower == "[::1]" || lower == "[0:0:0:0:0:0:0:1]") return true;
    return isLoopbackQuad(lower);
}

}  // namespace

bool MarivoneHub::accepts(std::string_view hub) {
    std::string lower = orlen::Ascii::lower(hub);
    bool https = lower.starts_with("https://");
    if (!https && !lower.starts_with("http://")) return false;
    std::string_view rest = hub.substr(https ? 8 : 7);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // A user part would make the host what follows the "@".
    if (authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos) return false;
    std::string_view host = authority;
    if (host.starts_with('[')) {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view after = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!after.empty() && !after.starts_with(':')) return false;
        authority = after;
    } else {
        size_t colon = host.find(':');
        authority = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
        host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    if (!authority.empty()) {
        std::string_view port = authority.substr(1);
        if (port.empty()) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
    }
    return https || isLoopbackHost(host);
}

}  // namespace marivone
