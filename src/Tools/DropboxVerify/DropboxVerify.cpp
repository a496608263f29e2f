/*
 * Copies two paths and one flag out of the environment map, leaving a path at its default when its
 * variable is unset or empty.
 */
#include "DropboxVerify/DropboxVerify.hpp"

namespace orlen {

DropboxAuthStart DropboxVerify::read(const EnvMap& environment) {
    DropboxAuthStart out;
    if (auto path = lookup(environment, "ORLEN_DROPBOX_IMPORT"); path && !path->empty()) out.importFile = *path;
    if (auto path = lookup(environment, "ORLEN_DROPBOX_TOKEN_FILE"); path && !path->empty()) out.tokenFile = *path;
    out.verifyInstance = environment.contains("ORLEN_VERIFY_DROPBOX");
    return out;
}

}  // namespace orlen
