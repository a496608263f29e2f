#pragma once
// The state of one outside service's API key as the user sees it, and the
// sentences the settings panes show for each state.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

enum class ProviderKeyState { works, missing, invalid, rateLimited, quotaUsed, offline, serviceError };

inline constexpr std::array<ProviderKeyState, 7> allProviderKeyStates{
    ProviderKeyState::works,     ProviderKeyState::missing, ProviderKeyState::invalid,     ProviderKeyState::rateLimited,
    ProviderKeyState::quotaUsed, ProviderKeyState::offline, ProviderKeyState::serviceError};

// The text form ("works", "rateLimited"...), wherever a state is written as text.
std::string_view rawValue(ProviderKeyState state);
// The state of a text form; nullopt for any other text.
std::optional<ProviderKeyState> providerKeyState(std::string_view raw);

struct ProviderKeyCopy {
    // The status line of the film-matching (TMDB) key.
    static std::string filmMatching(ProviderKeyState state);
    // The problem line of the Streaming Availability key; none for works and missing.
    static std::optional<std::string> watching(ProviderKeyState state);
    // Whether the user has to paste a new key (invalid only).
    static bool needsNewKey(ProviderKeyState state) { return state == ProviderKeyState::invalid; }
};

}  // namespace orlen
