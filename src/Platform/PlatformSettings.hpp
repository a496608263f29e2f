#pragma once
// The preferences the platform layer reads itself, and those two modules
// above it share without reaching each other (standard domain). Read and
// written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct PlatformSettings {
    // The program's look: "auto" (the desktop's), "light" or "dark"
    // (Appearance::lookFrom; any other text is auto).
    static constexpr Setting<std::string> appearance{"orlen.appearance", "auto"};
    // The signed-in account's e-mail, as the account kit publishes it (none
    // while nobody is signed in); the feedback form offers it as the contact.
    // Declared here, below both, since neither reaches the other.
    static constexpr Setting<std::string> accountEmail{"marivone.account.email", ""};
};

}  // namespace orlen
