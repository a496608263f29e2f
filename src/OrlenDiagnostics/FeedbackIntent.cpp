/*
 * Turns intents into their report text and back; from searches through rawValue, so both
 * directions share one spelling and "Bug" does not match "bug".
 */
#include "OrlenDiagnostics/FeedbackIntent.hpp"

namespace orlen {

std::string_view FeedbackIntents::rawValue(FeedbackIntent intent) {
    switch (intent) {
        case FeedbackIntent::idea: return "idea";
        case FeedbackIntent::bug: return "bug";
        case FeedbackIntent::praise: return "praise";
    }
    return "idea";
}

std::optional<FeedbackIntent> FeedbackIntents::from(std::string_view raw) {
    for (FeedbackIntent intent : all)
        if (rawValue(intent) == raw) return intent;
    return std::nullopt;
}

}  // namespace orlen
