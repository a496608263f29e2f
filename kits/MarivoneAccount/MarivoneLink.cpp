#include "MarivoneAccount/MarivoneLink.hpp"

namespace marivone {

namespace {

bool isSchemeChar(char c, bool first) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" decoded; "+" stays as written. None for a broken escape.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<MarivoneLink> MarivoneLink::parse(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
    MarivoneLink link;
    link.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view query;
    if (size_t mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    if (rest.starts_with("//")) {
        size_t slash = rest.find('/', 2);
        std::string_view authority = rest.substr(2, slash == std::string_view::npos ? slash : slash - 2);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
        std::string_view host = authority;
        if (host.starts_with('[')) {
            size_t close = host.find(']');
            host = close == std::string_view::npos ? host : host.substr(0, close + 1);
        } else if (size_t port = host.find(':'); port != std::string_view::npos) {
            host = host.substr(0, port);
        }
        if (!host.empty()) link.host = std::string(host);
    }
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty()) continue;
        size_t eq = item.find('=');
        auto name = decoded(item.substr(0, eq));
        std::optional<std::string> value;
        if (eq != std::string_view::npos) value = decoded(item.substr(eq + 1));
        // A query that does not decode reads as none at all.
        if (!name || (eq != std::string_view::npos && !value)) {
            link.query.clear();
            break;
        }
        link.query.push_back(Item{std::move(*name), std::move(value)});
    }
    return link;
}

const MarivoneLink::Item* MarivoneLink::first(std::string_view name) const {
    for (const auto& item : query)
        if (item.name == name) return &item;
    return nullptr;
}

}  // namespace marivone
