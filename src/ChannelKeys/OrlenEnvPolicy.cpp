#include "ChannelKeys/OrlenEnvPolicy.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <sstream>

namespace orlen {

namespace {
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Resolves symbolic links where the path exists, then removes ".", "..",
// doubled separators and a trailing "/".
std::string normalisedPath(const std::string& path) {
    std::string resolved = path;
    std::error_code ec;
    if (auto real = std::filesystem::canonical(path, ec); !ec) resolved = real.string();
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(resolved);
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}
}  // namespace

const std::vector<std::string>& OrlenEnvPolicy::nonJarVerifyKnobs() {
    static const std::vector<std::string> knobs = {
        "ORLEN_VERIFY_MAXLIFE", "ORLEN_VERIFY_SURFACE",  "ORLEN_VERIFY_LEDGER",
        "ORLEN_VERIFY_CONTROL", "ORLEN_VERIFY_WARM",     "ORLEN_VERIFY_WARMPLAN",
        "ORLEN_VERIFY_SHOWHUBS", "ORLEN_VERIFY_PLAYBACK", "ORLEN_VERIFY_PLAYBACK_HOLD",
    };
    return knobs;
}

bool OrlenEnvPolicy::isEphemeralInstance(const Env& environment) {
    for (auto& [name, value] : environment)
        if (startsWith(name, verifyPrefix) || startsWith(name, probePrefix)) return true;
    return false;
}

bool OrlenEnvPolicy::usesVerifyJar(const Env& environment) {
    const auto& knobs = nonJarVerifyKnobs();
    for (auto& [name, value] : environment) {
        if (!startsWith(name, verifyPrefix)) continue;
        if (std::find(knobs.begin(), knobs.end(), name) == knobs.end()) return true;
    }
    return false;
}

bool OrlenEnvPolicy::readNumber(const std::string& text, double& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> std::noskipws >> v;
    if (in.fail()) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;
    out = v;
    return true;
}

double OrlenEnvPolicy::maxLifeSeconds(const Env& environment, double fallback) {
    for (const char* name : {"ORLEN_MAXLIFE", "ORLEN_VERIFY_MAXLIFE"}) {
        auto it = environment.find(name);
        double v = 0;
        if (it != environment.end() && readNumber(it->second, v)) return v;
    }
    return fallback;
}

bool OrlenEnvPolicy::keepsPreferencesInMemory(const Env& environment, const std::string& realHome) {
    for (auto& [name, value] : environment)
        if (startsWith(name, verifyPrefix)) return true;
    if (auto it = environment.find("ORLEN_SUPPORT_DIR"); it != environment.end() && !it->second.empty()) return true;
    auto home = environment.find("CFFIXED_USER_HOME");
    if (home == environment.end() || home->second.empty()) return false;
    return normalisedPath(home->second) != normalisedPath(realHome);
}

std::vector<std::string> OrlenEnvPolicy::selftestFailures() {
    std::vector<std::string> failures;
    auto expect = [&](bool got, bool want, const std::string& line) {
        if (got != want) failures.push_back(line);
    };
    expect(usesVerifyJar({{"ORLEN_VERIFY_PLAYBACK", "netflix,appletv"}}), false,
           "the picture-quality sweep was sent to the signed-out jar, where every account looks empty");
    expect(usesVerifyJar({{"ORLEN_VERIFY_PLAYBACK_HOLD", "70"}}), false, "the sweep's hold knob selects the jar");
    expect(usesVerifyJar({{"ORLEN_VERIFY_SOMETHING_NEW", "1"}}), true,
           "control: an unnamed verify knob no longer selects the verify jar, so the rule is inert");
    expect(usesVerifyJar({{"ORLEN_VERIFY_MAXLIFE", "120"}}), false,
           "a lifetime knob still selects the verify jar, which is the bug this exists to prevent");
    expect(usesVerifyJar({{"ORLEN_PROBE_NETFLIX_HISTORY", "1"}}), false,
           "a probe reading real account data was sent to the signed-out verify jar");
    expect(usesVerifyJar({{"ORLEN_PROBE_WATCHLINKS", "disneyplus"}}), false,
           "the watch-link probe was sent to the signed-out verify jar, where every account looks empty");
    for (auto& knob : nonJarVerifyKnobs())
        expect(usesVerifyJar({{knob, "1"}}), false, knob + " still selects the verify jar");
    expect(usesVerifyJar({{"ORLEN_VERIFY_CAPTURE", "1"}}), true,
           "a real verify variable no longer selects the verify jar: capture isolation is gone");
    expect(isEphemeralInstance({{"ORLEN_VERIFY_MAXLIFE", "1"}}), true, "a verify instance is not ephemeral");
    expect(isEphemeralInstance({{"ORLEN_PROBE_X", "1"}}), true, "a probe instance is not ephemeral");
    expect(isEphemeralInstance({{"HOME", "/Users/x"}}), false, "an ordinary launch was treated as ephemeral");
    for (const char* name : {"ORLEN_PROBE_EXTDISPLAY", "ORLEN_PROBE_WATCHLINKS", "ORLEN_PROBE_TVMODE", "ORLEN_PROBE_CRYPTO"})
        expect(isEphemeralInstance({{name, "1"}}), true,
               std::string(name) + " is not ephemeral, so the updater would replace that build mid-run");
    auto life = [&](const Env& env, double want, const char* line) {
        if (maxLifeSeconds(env, 240) != want) failures.push_back(line);
    };
    life({{"ORLEN_MAXLIFE", "30"}}, 30, "ORLEN_MAXLIFE ignored");
    life({{"ORLEN_VERIFY_MAXLIFE", "45"}}, 45, "the legacy lifetime name stopped working");
    life({{"ORLEN_MAXLIFE", "30"}, {"ORLEN_VERIFY_MAXLIFE", "45"}}, 30, "the legacy name won over the current one");
    life({}, 240, "the default lifetime changed");
    const std::string home = "/Users/x";
    expect(keepsPreferencesInMemory({{"ORLEN_VERIFY_WINDOW", "1"}}, home), true,
           "decoy: a verify window launch writes the real preferences");
    expect(keepsPreferencesInMemory({{"CFFIXED_USER_HOME", "/private/tmp/orlen-accept-home-1"}}, home), true,
           "decoy: an isolated-home launch writes the real preferences");
    expect(keepsPreferencesInMemory({{"ORLEN_SUPPORT_DIR", "/private/tmp/s"}}, home), true,
           "decoy: a throwaway-support launch writes the real preferences");
    expect(keepsPreferencesInMemory({}, home), false, "control: an ordinary launch lost its preferences");
    expect(keepsPreferencesInMemory({{"CFFIXED_USER_HOME", "/Users/x/"}}, home), false,
           "control: the real home spelled with a slash was read as isolated");
    expect(keepsPreferencesInMemory({{"CFFIXED_USER_HOME", ""}}, home), false,
           "control: an empty CFFIXED_USER_HOME was read as isolated");
    expect(keepsPreferencesInMemory({{"ORLEN_PROBE_TVMODE", "1"}}, home), false,
           "control: a probe of the real state lost its preferences");
    return failures;
}

}  // namespace orlen
