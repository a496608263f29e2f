#pragma once
// The variables of the off-screen page probes besides the ones that start
// them (CommandsVerify names those).
namespace orlen::WatchLinksVerify {

// One leg's budget in seconds.
inline constexpr const char* secondsVariable = "ORLEN_PROBE_WATCHLINKS_SECONDS";
// "1": every leg reads its page in a store of its own that holds no sign-in.
inline constexpr const char* freshJarVariable = "ORLEN_PROBE_WATCHLINKS_FRESHJAR";

}  // namespace orlen::WatchLinksVerify
