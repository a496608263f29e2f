#pragma once
// The seal of a capture: the jars sorted by channel id in a sign-in bundle,
// sealed with a sign-in code or pass phrase (version 2) or held by the account
// (version 3), and, within a byte budget, with website data dropped archive by
// archive (the longest first, the earlier on a tie) until the bundle fits.
// Synchronous and callable from any thread; a version 2 seal costs one key
// derivation each time (about a second), so callers seal off the main thread.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"
#include "Core/Bytes.hpp"

namespace orlen {

struct SignInSealing {
    struct Passphrase {
        std::string text;  // a sign-in code or pass phrase
    };
    struct Account {};
    using Sealing = std::variant<Passphrase, Account>;

    // What a seal kept.
    struct ExportResult {
        int channels = 0;                  // jars with a cookie or website data, after trimming
        std::vector<std::string> trimmed;  // ids whose website data was dropped, in order
        std::size_t bytes = 0;             // the sealed bundle's length
        bool operator==(const ExportResult&) const = default;
    };

    // The error of a capture that does not fit even without website data.
    struct TooLarge : std::runtime_error {
        static constexpr const char* domain = "orlen";
        static constexpr int code = 5;
        TooLarge() : std::runtime_error("Even the cookies alone are larger than the account can hold.") {}
    };

    // The bundle made at `exportedAt` (Unix seconds) by `host`, sealed.
    // Throws SignInSeal::Failure or std::invalid_argument (no JSON form).
    static Bytes sealBundle(std::vector<SignInBundle::Jar> jars, const Sealing& sealing, const std::string& host,
                            double exportedAt);
    // The same within `budget` bytes (a bundle exactly as long fits); throws
    // TooLarge when even no website data does not fit.
    static std::pair<Bytes, ExportResult> seal(std::vector<SignInBundle::Jar> jars, const Sealing& sealing,
                                               std::optional<std::size_t> budget, const std::string& host,
                                               double exportedAt);
};

}  // namespace orlen
