/*
 * Builds the version and machine texts that a report carries. The kernel release and a firmware
 * name are each folded into a narrow form, and each fold has a fallback value, so current leaves
 * no field empty. The folding functions depend only on their argument, so they can be called alone
 * and in any order.
 */
#include "OrlenDiagnostics/DiagIdentity.hpp"

#include "Platform/Sysinfo.hpp"

namespace orlen {

namespace {

bool isModelCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

DiagIdentity DiagIdentity::current(std::string_view appVersion, std::string_view appBuild) {
    DiagIdentity identity;
    identity.appVersion = appVersion.empty() ? "0" : std::string(appVersion);
    identity.appBuild = appBuild.empty() ? "0" : std::string(appBuild);
    const auto kernel = Sysinfo::kernel();
    identity.osVersion = osVersionFrom(kernel ? std::string_view(kernel->release) : std::string_view());
    identity.hardwareModel = hardwareModelName();
    return identity;
}

std::string DiagIdentity::hardwareModelName() {
    std::string name = Sysinfo::productName();
    // A product name without a letter or digit, such as "--", folds to "unknown" and sends the
    // lookup to the device tree.
    if (modelIdentifier(name) == "unknown") name = Sysinfo::deviceTreeModel();
    return modelIdentifier(name);
}

std::string DiagIdentity::osVersionFrom(std::string_view release) {
    std::string parts[3] = {"0", "0", "0"};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        std::size_t end = at;
        while (end < release.size() && isDigit(release[end])) ++end;
        if (end == at) break;
        // Leading zeros say nothing; a number of more than nine digits is no
        // version part.
        std::string_view digits = release.substr(at, end - at);
        while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
        // Tested after the zeros are gone, so "0000000012" still counts as 12, while
        // "5.1234567890.3" stops here and gives "5.0.0".
        if (digits.size() > 9) break;
        parts[part] = std::string(digits);
        if (end >= release.size() || release[end] != '.') break;
        at = end + 1;
    }
    return parts[0] + "." + parts[1] + "." + parts[2];
}

std::string DiagIdentity::modelIdentifier(std::string_view name) {
    std::string folded;
    bool inRun = false;
    for (char c : name) {
        if (isModelCharacter(c)) {
            folded += c;
            inRun = false;
        } else if (!inRun) {
            folded += ',';
            inRun = true;
        }
    }
    const auto first = folded.find_first_not_of(',');
    if (first == std::string::npos) return "unknown";
    // "(TM) Model-X" has become ",TM,Model,X" by now and leaves here as "TM,Model,X".
    folded = folded.substr(first, folded.find_last_not_of(',') - first + 1);
    if (folded.size() > 32) folded.resize(32);
    return folded;
}

}  // namespace orlen
