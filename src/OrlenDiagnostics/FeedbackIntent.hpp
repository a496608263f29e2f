#pragma once
// What a feedback report is about: an idea, a bug or praise. The raw value is
// the text the report carries in "intent".
#include <array>
#include <optional>
#include <string_view>

namespace orlen {

enum class FeedbackIntent { idea, bug, praise };

struct FeedbackIntents {
    // In the order the composer offers them.
    static constexpr std::array<FeedbackIntent, 3> all = {FeedbackIntent::idea, FeedbackIntent::bug,
                                                          FeedbackIntent::praise};
    static std::string_view rawValue(FeedbackIntent intent);
    // The intent of exactly one raw value; none for any other text.
    static std::optional<FeedbackIntent> from(std::string_view raw);
};

}  // namespace orlen
