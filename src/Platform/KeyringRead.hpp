#pragma once
// One keyring read with a time limit, for the clients' API keys: the lookup
// runs on a worker of its own so that the caller can stop waiting, and an
// answer that comes after the wait is dropped. The keyring never asks the
// user anything here (a locked collection reads as missing).
#include <memory>
#include <optional>
#include <string>

namespace orlen {

class Keychain;

// The item's secret with white space trimmed from both ends (none when it is
// missing, empty once trimmed, not UTF-8 or the read failed), or no answer at
// all (the outer none) when the keyring took longer than `timeout` seconds.
std::optional<std::optional<std::string>> readKeyWithin(std::shared_ptr<Keychain> keychain,
                                                        const std::string& service, const std::string& account,
                                                        double timeout);

}  // namespace orlen
