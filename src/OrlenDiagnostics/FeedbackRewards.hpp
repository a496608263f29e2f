#pragma once
// What a useful feedback report earns, as the feedback service words it: the
// record the composer reads, decoded whole from the service's JSON or not at
// all, and the built-in record used until a good reply has been kept.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct FeedbackRewards {
    struct Copy {
        std::string settingsLine;  // "settings_line"
        std::string sheetLine;     // "sheet_line": the composer's reward line
        std::string confirmBug;    // "confirm_bug": continued with " <e-mail>."
        std::string confirmIdea;   // "confirm_idea": likewise

        bool operator==(const Copy&) const = default;
    };

    std::int64_t baseUSD = 0;  // "base_usd"
    std::int64_t maxUSD = 0;   // "max_usd"
    std::string source;        // "source"
    Copy copy;                 // "copy"

    // The last good reply is kept as OrlenDiagnosticsSettings::rewardsReply.at(the app key).

    static FeedbackRewards builtin();
    // The record when `text` is a JSON object with every member of its type
    // ("base_usd" and "max_usd" integers, the rest strings, "copy" an object
    // of the four texts); other members are ignored. None otherwise.
    static std::optional<FeedbackRewards> decode(std::string_view text);

    bool operator==(const FeedbackRewards&) const = default;
};

}  // namespace orlen
