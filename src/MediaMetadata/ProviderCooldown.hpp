#pragma once
// Holds placed on a (service, key) pair when the service asked it to back off.
// While a hold lasts, every client of that service with that key skips the
// network: the program makes one table and hands it to each client. Holds live in memory only; they are never shortened, and a lookup
// at or after a hold's end drops it.
//
// Instants are seconds since 1970-01-01 UTC.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orlen {

class ProviderCooldown {
public:
    struct Hold {
        double until = 0;
        int status = 0;
        bool operator==(const Hold&) const = default;
    };

    ProviderCooldown() = default;
    ProviderCooldown(const ProviderCooldown&) = delete;
    ProviderCooldown& operator=(const ProviderCooldown&) = delete;

    // `provider`, "#", then 16 lower-case hex digits of the SHA-256 of the
    // credential: the key never carries the credential itself.
    static std::string key(std::string_view provider, std::string_view credential);

    // The hold in force for `key` at `now`, or none.
    std::optional<Hold> hold(const std::string& key, double now);
    // Holds `key` for `seconds` from `now`; nothing for a length that is not a
    // positive finite number, and nothing when a hold as long or longer stands.
    void hold(const std::string& key, double seconds, int status, double now);

private:
    std::mutex lock_;
    std::unordered_map<std::string, Hold> holds_;
};

}  // namespace orlen
