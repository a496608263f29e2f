#pragma once
// The Dropbox sign-in's switches from the environment, read once: the import
// file applied at start ("ORLEN_DROPBOX_IMPORT", when not empty), the control
// token file that supplies every access token ("ORLEN_DROPBOX_TOKEN_FILE",
// when not empty), and the verification instance that never stores the owner
// record ("ORLEN_VERIFY_DROPBOX" present).
#include "Dropbox/DropboxAuth.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

struct DropboxVerify {
    static DropboxAuthStart read(const EnvMap& environment);
};

}  // namespace orlen
