#pragma once
#include <string>

namespace orlen {

// "The computer's name": the PrettyHostname of org.freedesktop.hostname1 when
// the system bus has one, else the host name; empty when neither is known.
std::string computerName();

}  // namespace orlen
