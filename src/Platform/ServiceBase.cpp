/*
 * Turns the text of a service address into scheme, host and port, and picks which address applies.
 * An environment variable, where one is given, comes before the stored setting, and that before
 * the built-in fallback. A text that does not parse is logged with its reason and the next source
 * is tried, so a mistyped address never stops the caller.
 */
#include "Platform/ServiceBase.hpp"

#include <charconv>

#include "Core/Ascii.hpp"
#include "Core/Hex.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Keeps a name that merely begins like a loopback address from passing: 127.example.org fails at
// its second part, and 127.1 fails for having two parts instead of four.
bool isIPv4Loopback(std::string_view host) {
    // Four decimal parts, the first 127.
    int parts = 0;
    std::size_t start = 0;
    int first = -1;
    while (true) {
        auto dot = host.find('.', start);
        std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        int value = -1;
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // Checking the end pointer refuses digits followed by something else, as in "1x", which
        // from_chars alone would accept as 1.
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255) return false;
        if (parts == 0) first = value;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4 && first == 127;
}

}  // namespace

std::string ServiceBase::origin() const {
    std::string out = scheme + "://";
    out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port) out += ":" + std::to_string(port);
    return out;
}

bool ServiceBase::isLoopback() const {
    return Ascii::lower(host) == "localhost" || host == "::1" || isIPv4Loopback(host);
}

std::optional<ServiceBase> ServiceBase::parse(std::string_view text, std::string* why) {
    auto refuse = [&](const char* reason) -> std::optional<ServiceBase> {
        if (why) *why = reason;
        return std::nullopt;
    };
    ServiceBase out;
    auto sep = text.find("://");
    if (sep == std::string_view::npos) return refuse("it has no scheme");
    out.scheme = Ascii::lower(text.substr(0, sep));
    if (out.scheme != "http" && out.scheme != "https") return refuse("its scheme is neither http nor https");
    std::string_view rest = text.substr(sep + 3);
    // Drops one closing slash only. Any other slash stays in the host or port text and is refused
    // there, so a path cannot slip in.
    if (rest.ends_with('/')) rest.remove_suffix(1);
    std::string_view portText;
    // Brackets must be handled before the search for a port, since the colons inside an IPv6
    // address would otherwise be taken for the port's separator.
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        if (close == std::string_view::npos) return refuse("its IPv6 address has no closing bracket");
        out.host = std::string(rest.substr(1, close - 1));
        for (char c : out.host)
            if (!(Hex::digit(c) >= 0 || c == ':' || c == '.')) return refuse("its IPv6 address is not valid");
        rest = rest.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return refuse("it holds more than a scheme, a host and a port");
            portText = rest.substr(1);
            if (portText.empty()) return refuse("its port is empty");
        }
    } else {
        auto colon = rest.find(':');
        out.host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = rest.substr(colon + 1);
            if (portText.empty()) return refuse("its port is empty");
        }
        // This also refuses a user name before the host, a path and a query, because '@', '/' and
        // '?' are not host characters.
        for (char c : out.host)
            if (!isHostChar(c)) return refuse("it holds more than a scheme, a host and a port");
    }
    if (out.host.empty()) return refuse("it has no host");
    if (!portText.empty()) {
        int port = 0;
        auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The whole text must be digits: "80a" stops early, "0" and "65536" fall outside the
        // range, and each is refused.
        if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
            return refuse("its port is not a number from 1 to 65535");
        out.port = port;
    }
    if (out.scheme == "http" && !out.isLoopback())
        return refuse("plain http is accepted only for a loopback host");
    return out;
}

// Accepts only a relative path that needs no escaping: "v1/items" passes, while "/v1", "a b",
// "a?b" and "a%20b" do not.
bool ServiceBase::isPlainPath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (char c : path) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_' || c == '~' || c == '/';
        if (!ok) return false;
    }
    return true;
}

ServiceBase ServiceBase::configured(const Defaults& settings, const Setting<std::string>& setting,
                                    std::string_view fallback) {
    return configured(settings, setting.name(), fallback);
}

ServiceBase ServiceBase::configured(const Defaults& settings, const KeyedSetting<std::string>& setting,
                                    std::string_view fallback) {
    return configured(settings, setting.name(), fallback);
}

ServiceBase ServiceBase::configured(const Defaults& settings, const std::string& settingKey,
                                    std::string_view fallback) {
    // An unset or empty setting takes the fallback silently; only a text that fails to parse is
    // logged.
    if (auto text = settings.string(settingKey); text && !text->empty()) {
        std::string why;
        if (auto base = parse(*text, &why)) return *base;
        Log::line(std::string("ORLEN_SERVICES ignores the address in the setting ") + settingKey + " (" + why +
                  "); the default stays");
    }
    // The fallback must itself parse, plain http rule included, because the result is used without
    // a check.
    return *parse(fallback);
}

ServiceBase ServiceBase::configured(const Defaults& settings, const Setting<std::string>& setting,
                                    std::string_view fallback, const EnvMap& environment, const char* variable) {
    // A refused variable does not end the search: the stored setting is still tried below, and
    // then the fallback.
    if (auto text = lookup(environment, variable); text && !text->empty()) {
        std::string why;
        if (auto base = parse(*text, &why)) return *base;
        Log::line(std::string("ORLEN_SERVICES ignores the address in ") + variable + " (" + why + ")");
    }
    return configured(settings, setting.name(), fallback);
}

}  // namespace orlen
