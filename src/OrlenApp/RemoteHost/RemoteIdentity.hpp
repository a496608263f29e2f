#pragma once
// The control server's identity as the application loads it: under a lock so
// copies starting together take turns, with a damaged file set aside and the
// last version's PKCS#12 identity carried over with its fingerprint.
#include <filesystem>
#include <memory>
#include <string>

#include "ControlIdentity/IdentityStore.hpp"

namespace orlen {

struct RemoteIdentity {
    struct Loaded {
        std::shared_ptr<TLSIdentity> identity;
        std::string fingerprint;
        std::string note;
    };

    // Throws IdentityError, X509Error or std::filesystem::filesystem_error.
    // Waits at most `lockWaitSeconds` for another process's load.
    static Loaded load(const std::filesystem::path& dir, double lockWaitSeconds = 10.0);
    // "Orlen Remote (<computer name>)", fixed on first use.
    static const std::string& label();
    // The label for a computer named `host`; "Orlen Remote (computer)" when it
    // has no name.
    static std::string labelFor(const std::string& host);
    // "remote-identity.damaged-2026-03-01T09-15-07Z.json" for that moment.
    static std::string damagedName(std::chrono::system_clock::time_point now);
};

}  // namespace orlen
