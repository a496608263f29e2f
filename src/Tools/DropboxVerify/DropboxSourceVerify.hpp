#pragma once
// The Dropbox source's switches from the environment, read once: a
// verification instance and its one folder, settings render sampling, and
// whether the source may write preferences at all (not in any render
// sampling, a verification instance or a headless test instance), and whether
// the report waits for the music store (its verification mode, MusicVerify).
//   verifyFolder   "ORLEN_VERIFY_DROPBOX", when present (even empty)
//   renderSampling "ORLEN_VERIFY_SETTINGS_RENDER" not empty
//   speakerReport  "ORLEN_VERIFY_SPEAKER": the speaker check's report file
#include "Dropbox/DropboxSource.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

struct DropboxSourceVerify {
    static DropboxSourceRun read(const EnvMap& environment);
};

}  // namespace orlen
