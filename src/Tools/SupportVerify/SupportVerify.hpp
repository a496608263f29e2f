#pragma once
// The support folder's verification switch, read once from the environment the
// entry hands down: the only code of the folder that names its variables.
#include <filesystem>
#include <optional>

#include "Platform/Environment.hpp"

namespace orlen {

struct SupportVerify {
    static constexpr const char* supportVariable = "ORLEN_SUPPORT_DIR";

    // ORLEN_SUPPORT_DIR when ORLEN_VERIFY_HEADLESS is exactly "1" and the
    // folder is named (non-empty): a test instance's own support folder.
    std::optional<std::filesystem::path> supportOverride;

    static SupportVerify read(const EnvMap& environment);
};

}  // namespace orlen
