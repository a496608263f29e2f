#pragma once
// The Dropbox sign-in's switches from the environment, read once: the import
// file applied at start, the control token file that supplies every access
// token, and the verification instance that never stores the owner record.
#include <filesystem>
#include <optional>

#include "Platform/Environment.hpp"

namespace orlen {

struct DropboxVerify {
    std::optional<std::filesystem::path> importFile{};  // "ORLEN_DROPBOX_IMPORT"
    std::optional<std::filesystem::path> tokenFile{}; // "ORLEN_DROPBOX_TOKEN_FILE"
    bool verifyInstance = false;                      // "ORLEN_VERIFY_DROPBOX" present

    static DropboxVerify read(const EnvMap& environment);
};

}  // namespace orlen
