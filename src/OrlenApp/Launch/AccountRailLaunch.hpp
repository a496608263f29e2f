#pragma once
// The account rail as the start-up asks it: decided once for the shipped
// program (never a development build), with the sealed line logged.
#include "ChannelKeys/AccountRail.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"

namespace orlen {

// Decides the rail for this process and logs when it is sealed; the caller
// opens the account gate when the answer's opensGate() is true.
inline AccountRail launchAccountRail(const EnvMap& environment) {
    AccountRail rail = AccountRail::decide(environment, false);
    if (!rail.opensGate()) Log::line(AccountRail::sealedLogLine);
    return rail;
}

}  // namespace orlen
