#pragma once
// What identifies the application build and the machine in a report. The
// identity texts are free text, so validation holds each to a narrow
// character allowlist (DiagnosticsBundle).
#include <string>
#include <string_view>

namespace orlen {

struct DiagIdentity {
    std::string appVersion;     // the application's short version
    std::string appBuild;       // its build
    std::string osVersion;      // the kernel's major.minor.patch
    std::string hardwareModel;  // the machine's model, or "unknown"

    // "version (build)", as the upload's "X-App-Version" header carries it.
    std::string versionHeader() const { return appVersion + " (" + appBuild + ")"; }

    // This machine's identity for the version and build the install folder
    // names (each "0" when empty).
    static DiagIdentity current(std::string_view appVersion, std::string_view appBuild);
    // The firmware's product name (else the device tree's model) as a model
    // identifier (modelIdentifier).
    static std::string hardwareModelName();

    // The leading numbers of a kernel release as major.minor.patch, missing
    // ones as 0: "6.1.0-18-amd64" gives "6.1.0", "5.15" gives "5.15.0".
    static std::string osVersionFrom(std::string_view kernelRelease);
    // A model name folded into letters, digits and commas: every run of other
    // characters becomes one ",", commas at the ends go, the rest is cut to
    // 32 characters; "unknown" when nothing is left.
    static std::string modelIdentifier(std::string_view name);

    bool operator==(const DiagIdentity&) const = default;
};

}  // namespace orlen
