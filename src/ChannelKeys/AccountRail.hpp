#pragma once
// Which account service this process may talk to, decided once at launch: the
// production service, a local one for development builds, or none (sealed)
// for test instances and instances with a support folder of their own.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

class AccountRail {
public:
    using Env = std::map<std::string, std::string>;
    enum class Kind { localService, production, sealed };

    static AccountRail production() { return AccountRail(Kind::production, {}); }
    static AccountRail sealed() { return AccountRail(Kind::sealed, {}); }
    static AccountRail localService(std::string origin) { return AccountRail(Kind::localService, std::move(origin)); }

    Kind kind() const { return kind_; }
    // The origin of a local service; empty for the other cases.
    const std::string& origin() const { return origin_; }
    bool opensGate() const { return kind_ != Kind::sealed; }
    bool operator==(const AccountRail&) const = default;

    static AccountRail decide(const Env& environment, bool debugBuild);
    // "http://host[:port]" of a local HTTP service, else nullopt.
    static std::optional<std::string> localOrigin(const std::string& raw);
    static bool isLocalHost(const std::string& host);

    // The start-up line written when the rail is sealed.
    static constexpr const char* sealedLogLine =
        "Orlen: the Marivone account is sealed for this test instance (AccountRail)";

private:
    AccountRail(Kind k, std::string o) : kind_(k), origin_(std::move(o)) {}
    Kind kind_;
    std::string origin_;
};

}  // namespace orlen
