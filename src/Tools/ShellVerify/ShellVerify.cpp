#include "ShellVerify/ShellVerify.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Shell/LifeLimit.hpp"

namespace orlen {

namespace {

std::optional<double> benchSeconds(const std::optional<std::string>& value) {
    double seconds = 0;
    if (!value || !OrlenEnvPolicy::readNumber(*value, seconds)) return std::nullopt;
    if (seconds != seconds || seconds > 1e9) return std::nullopt;  // NaN, or later than any run lasts
    return seconds < 0 ? 0.0 : seconds;
}

std::vector<std::string> spaceSeparated(const std::string& text) {
    std::vector<std::string> words;
    for (size_t start = 0; start <= text.size();) {
        auto end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

ShellRun ShellVerify::read(const EnvMap& environment) {
    const std::optional<std::string> one("1");
    ShellRun v;
    v.testInstance = OrlenEnvPolicy::isEphemeralInstance(environment);
    v.verifyJar = OrlenEnvPolicy::usesVerifyJar(environment);
    v.verifying = OrlenEnvPolicy::isVerificationRun(environment);
    v.headless = OrlenEnvPolicy::isHeadless(environment);
    v.quitHang = OrlenEnvPolicy::holdsQuit(environment);
    v.noApply = lookup(environment, noApplyVariable).has_value();
    v.batteryCards = lookup(environment, batteryCardsVariable);
    v.benchQuitAfter = benchSeconds(lookup(environment, benchQuitVariable));
    if (v.testInstance) {
        double limit = OrlenEnvPolicy::maxLifeSeconds(environment, LifeLimit::defaultSeconds);
        if (limit > 0) v.lifeLimit = limit;
    }
    v.modalQuitProbe = lookup(environment, modalQuitVariable) == one;
    if (auto links = lookup(environment, probeLinksVariable)) v.probeLinks = spaceSeparated(*links);
    return v;
}

}  // namespace orlen
