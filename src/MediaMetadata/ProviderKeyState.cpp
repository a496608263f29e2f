/*
 * Turns key states into text and back, and words them for two settings panes. The reader of text
 * forms tries each listed state against the writer, so every spelling stands in one place and the
 * two directions cannot drift apart. The sentence functions are separate switches without a
 * default branch, so a new state needs its own case in each, besides an entry in the list of all
 * states.
 */
#include "MediaMetadata/ProviderKeyState.hpp"

namespace orlen {

std::string_view rawValue(ProviderKeyState state) {
    switch (state) {
        case ProviderKeyState::works: return "works";
        case ProviderKeyState::missing: return "missing";
        case ProviderKeyState::invalid: return "invalid";
        case ProviderKeyState::rateLimited: return "rateLimited";
        case ProviderKeyState::quotaUsed: return "quotaUsed";
        case ProviderKeyState::offline: return "offline";
        case ProviderKeyState::serviceError: return "serviceError";
    }
    // Reached by a value that has no case above, such as one cast from a number out of range; it
    // then reads as a service error.
    return "serviceError";
}

// The comparison is exact, case included: "rateLimited" is found, "ratelimited" and an empty text
// are not. A state left out of allProviderKeyStates could be written as text but not read back.
std::optional<ProviderKeyState> providerKeyState(std::string_view raw) {
    for (ProviderKeyState s : allProviderKeyStates)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::string ProviderKeyCopy::filmMatching(ProviderKeyState state) {
    switch (state) {
        case ProviderKeyState::works: return "On, and your key works.";
        case ProviderKeyState::missing: return "Off. No key is set.";
        case ProviderKeyState::invalid: return "This key is no longer accepted. Remove it and paste a new one.";
        case ProviderKeyState::rateLimited:
            return "A key is set. themoviedb.org asked Orlen to pause. Open this pane later to check again.";
        case ProviderKeyState::quotaUsed:
            return "A key is set. themoviedb.org says the request allowance is used up for now. Open this pane later to check "
                   "again.";
        case ProviderKeyState::offline: return "A key is set. Could not reach themoviedb.org to check it.";
        case ProviderKeyState::serviceError:
            return "themoviedb.org gave Orlen an unexpected answer. The key stays saved. Open this pane later to check again.";
    }
    // An empty text, not an exception, answers a value with no case above.
    return {};
}

std::optional<std::string> ProviderKeyCopy::watching(ProviderKeyState state) {
    switch (state) {
        case ProviderKeyState::works:
        // Neither state is a problem to report, so nullopt here means there is no line to show.
        case ProviderKeyState::missing: return std::nullopt;
        case ProviderKeyState::invalid:
            return "Streaming Availability did not accept the saved key. Paste a new one below.";
        case ProviderKeyState::rateLimited:
            return "Streaming Availability asked Orlen to pause briefly. Orlen checks again within about 10 minutes.";
        case ProviderKeyState::quotaUsed:
            return "The family's free Streaming Availability requests for this month are used up; Orlen checks once a "
                   "day until they reset.";
        case ProviderKeyState::offline:
            return "This computer could not reach Streaming Availability. The key stays saved. Orlen tries again in a "
                   "few hours.";
        case ProviderKeyState::serviceError:
            return "Streaming Availability gave Orlen an unexpected answer. The key stays saved. Orlen tries again in a "
                   "few hours.";
    }
    return std::nullopt;
}

}  // namespace orlen
