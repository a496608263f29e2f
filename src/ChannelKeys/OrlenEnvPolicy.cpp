/*
 * Classifies a process from its environment, passed in as a map, by name prefixes, exact values
 * and overridden folders. The answers are separate: a lone probe variable makes an instance
 * ephemeral without making it a verification run. The prefix tests look at names alone, so a
 * variable set to "0" or to nothing still counts.
 */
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
    // canonical fails for a path that does not exist; the text is then tidied as given, with no
    // links followed.
    if (auto real = std::filesystem::canonical(path, ec); !ec) resolved = real.string();
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(resolved);
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing before it is dropped, so the result cannot climb above the root.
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

bool OrlenEnvPolicy::isVerificationRun(const Env& environment) {
    for (auto& [name, value] : environment)
        if (startsWith(name, verifyPrefix)) return true;
    return false;
}

namespace {
bool isOne(const OrlenEnvPolicy::Env& environment, const char* name) {
    auto it = environment.find(name);
    // Here the value decides, unlike in the prefix tests: "true" or "01" does not switch it on.
    return it != environment.end() && it->second == "1";
}
}  // namespace

bool OrlenEnvPolicy::isHeadless(const Env& environment) { return isOne(environment, headlessVariable); }

bool OrlenEnvPolicy::holdsQuit(const Env& environment) { return isOne(environment, quitHangVariable); }

bool OrlenEnvPolicy::usesVerifyJar(const Env& environment) {
    const auto& knobs = nonJarVerifyKnobs();
    for (auto& [name, value] : environment) {
        if (!startsWith(name, verifyPrefix)) continue;
        // One name outside the list is enough, even beside listed ones.
        if (std::find(knobs.begin(), knobs.end(), name) == knobs.end()) return true;
    }
    return false;
}

bool OrlenEnvPolicy::readNumber(const std::string& text, double& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    std::istringstream in(text);
    // The stream starts with the global locale, which may expect a decimal comma; the classic one
    // reads "1.5" the same everywhere.
    in.imbue(std::locale::classic());
    double v = 0;
    in >> std::noskipws >> v;
    if (in.fail()) return false;
    // Leftover text, as in "30s", rejects the whole value. `out` is written only after this test,
    // so a failed call leaves it untouched.
    if (in.peek() != std::char_traits<char>::eof()) return false;
    out = v;
    return true;
}

double OrlenEnvPolicy::maxLifeSeconds(const Env& environment, double fallback) {
    for (const char* name : {"ORLEN_MAXLIFE", "ORLEN_VERIFY_MAXLIFE"}) {
        auto it = environment.find(name);
        double v = 0;
        // An unreadable value does not end the search: the second name is tried, then the
        // fallback. A readable 0 or negative number is returned as it is.
        if (it != environment.end() && readNumber(it->second, v)) return v;
    }
    return fallback;
}

bool OrlenEnvPolicy::keepsPreferencesInMemory(const Env& environment, const std::string& realHome) {
    for (auto& [name, value] : environment)
        if (startsWith(name, verifyPrefix)) return true;
    // An empty value counts as unset, here and for the home folder below.
    if (auto it = environment.find("ORLEN_SUPPORT_DIR"); it != environment.end() && !it->second.empty()) return true;
    auto home = environment.find("CFFIXED_USER_HOME");
    if (home == environment.end() || home->second.empty()) return false;
    // Both sides are normalised, so a trailing "/" or a symbolic link to the same folder does not
    // pass for a different home.
    return normalisedPath(home->second) != normalisedPath(realHome);
}

}  // namespace orlen
