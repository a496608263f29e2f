/*
 * Remembers, under a lock, until when a provider and credential pair must be left alone; expired
 * holds are dropped when next asked for.
 */
#include "MediaMetadata/ProviderCooldown.hpp"

#include <cmath>

#include "Core/Sha256.hpp"

namespace orlen {

std::string ProviderCooldown::key(std::string_view provider, std::string_view credential) {
    std::string out(provider);
    out += '#';
    // Sixteen hex digits of the hash tell credentials apart without putting them in the key.
    out += Sha256::hex(credential).substr(0, 16);
    return out;
}

std::optional<ProviderCooldown::Hold> ProviderCooldown::hold(const std::string& key, double now) {
    std::lock_guard g(lock_);
    auto it = holds_.find(key);
    if (it == holds_.end()) return std::nullopt;
    if (it->second.until <= now) {
        holds_.erase(it);
        return std::nullopt;
    }
    return it->second;
}

void ProviderCooldown::hold(const std::string& key, double seconds, int status, double now) {
    // The negated test also rejects NaN.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    Hold made{now + seconds, status};
    std::lock_guard g(lock_);
    auto [it, inserted] = holds_.try_emplace(key, made);
    // A hold is never shortened.
    if (!inserted && it->second.until < made.until) it->second = made;
}

}  // namespace orlen
