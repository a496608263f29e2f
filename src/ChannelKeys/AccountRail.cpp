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

std::vector<std::string> AccountRail::selftest() {
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const std::string& line) {
        if (!ok) failures.push_back(line);
    };
    expect(decide({{"ORLEN_PROBE_X", "1"}}, false) == sealed(), "a probe instance reached the account");
    expect(decide({{"ORLEN_VERIFY_X", "1"}}, false) == sealed(), "a verify instance reached the account");
    expect(decide({{"ORLEN_SUPPORT_DIR", ""}}, false) == production(), "an empty support override sealed the account");
    expect(decide({{"ORLEN_SUPPORT_DIR", "/tmp/s"}}, false) == sealed(), "a throwaway support folder reached the account");
    expect(decide({{"ORLEN_ACCOUNT_HUB", "http://localhost:8080/"}}, true) == localService("http://localhost:8080"),
           "a development build ignored its local account service");
    expect(decide({{"ORLEN_ACCOUNT_HUB", "http://localhost:8080/"}}, false) == production(),
           "a shipped build followed ORLEN_ACCOUNT_HUB");
    expect(decide({{"ORLEN_ACCOUNT_HUB", "https://localhost/"}, {"ORLEN_VERIFY_X", "1"}}, true) == sealed(),
           "a refused local origin did not fall through to the test-instance rule");
    expect(localOrigin("http://[::1]:3000") == std::optional<std::string>("http://[::1]:3000"),
           "the IPv6 loopback lost its brackets");
    for (const char* bad : {"https://localhost", "http://localhost/?", "http://localhost/#f", "http://u@localhost",
                            "http://localhost/api", "http://172.32.0.1", "http://192.169.0.1", "http://8.8.8.8"})
        expect(!localOrigin(bad), std::string("accepted ") + bad);
    for (const char* good : {"http://10.1.2.3", "http://172.16.0.1", "http://192.168.1.20", "http://127.5.5.5"})
        expect(localOrigin(good) == std::optional<std::string>(good), std::string("refused ") + good);
    expect(!sealed().opensGate() && production().opensGate() && localService("http://localhost").opensGate(),
           "only the sealed rail may keep the gate shut");
    return failures;
}

}  // namespace orlen
