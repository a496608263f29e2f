#pragma once
// The Dropbox source's switches from the environment, read once: a
// verification instance and its one folder, settings render sampling, and
// whether the source may write preferences at all (not in any render
// sampling, a verification instance or a headless test instance).
#include <optional>
#include <string>

#include "Platform/Environment.hpp"

namespace orlen {

struct DropboxSourceVerify {
    std::optional<std::string> verifyFolder;  // "ORLEN_VERIFY_DROPBOX", when present (even empty)
    bool renderSampling = false;              // "ORLEN_VERIFY_SETTINGS_RENDER" not empty
    bool writesPreferences = true;
    std::optional<std::string> speakerReport;  // "ORLEN_VERIFY_SPEAKER": the speaker check's report file
    static DropboxSourceVerify read(const EnvMap& environment);
};

}  // namespace orlen
