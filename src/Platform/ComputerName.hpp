#pragma once
#include <string>

namespace orlen {

// "The computer's name": the PrettyHostname of org.freedesktop.hostname1 when
// the system bus has one, else the host name; empty when neither is known.
std::string computerName();
// The same, asking the hostname1 service on the message bus at `busAddress`.
std::string computerName(const std::string& busAddress);
// The kernel's host name (never the pretty name); empty when it cannot be read.
std::string hostName();

}  // namespace orlen
