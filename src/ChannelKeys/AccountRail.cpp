#include "ChannelKeys/AccountRail.hpp"

#include <cctype>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "ChannelKeys/UrlParts.hpp"

namespace orlen {

bool AccountRail::isLocalHost(const std::string& host) {
    if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
    std::vector<long> numbers;
    size_t start = 0;
    while (start <= host.size()) {
        auto end = host.find('.', start);
        if (end == std::string::npos) end = host.size();
        std::string part = host.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part.size() > 9) continue;
        bool digits = true;
        for (char c : part) digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (digits) numbers.push_back(std::stol(part));
    }
    if (numbers.size() != 4) return false;
    for (long n : numbers)
        if (n < 0 || n > 255) return false;
    if (numbers[0] == 10 || numbers[0] == 127) return true;
    if (numbers[0] == 192) return numbers[1] == 168;
    if (numbers[0] == 172) return numbers[1] >= 16 && numbers[1] <= 31;
    return false;
}

std::optional<std::string> AccountRail::localOrigin(const std::string& raw) {
    auto u = UrlParts::parse(raw);
    if (!u || u->scheme != "http") return std::nullopt;
    if (!u->host || u->host->empty()) return std::nullopt;
    if (u->user || u->password || u->query || u->fragment) return std::nullopt;
    if (!u->path.empty() && u->path != "/") return std::nullopt;
    if (!isLocalHost(*u->host)) return std::nullopt;
    std::string origin = "http://";
    origin += u->host->find(':') != std::string::npos ? "[" + *u->host + "]" : *u->host;
    if (u->port) origin += ":" + std::to_string(*u->port);
    return origin;
}

AccountRail AccountRail::decide(const Env& environment, bool debugBuild) {
    if (debugBuild) {
        if (auto it = environment.find("ORLEN_ACCOUNT_HUB"); it != environment.end())
            if (auto origin = localOrigin(it->second)) return localService(*origin);
    }
    if (OrlenEnvPolicy::isEphemeralInstance(environment)) return sealed();
    if (auto it = environment.find("ORLEN_SUPPORT_DIR"); it != environment.end() && !it->second.empty())
        return sealed();
    return production();
}

}  // namespace orlen
