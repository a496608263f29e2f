#pragma once
// A clipboard that keeps what the flows offered on it.
#include <string>
#include <vector>

#include "ChannelSignIns/SignInSyncFlows.hpp"

namespace orlen::test {

struct KeptClipboard final : SignInSyncFlows::Clipboard {
    std::vector<std::string> offered;
    void offerSecret(const std::string& text) override { offered.push_back(text); }
};

}  // namespace orlen::test
