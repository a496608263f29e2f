/*
 * Supplies the reward record, either from fixed wording or decoded from a JSON text, where one
 * missing or mistyped member rejects the whole.
 */
#include "OrlenDiagnostics/FeedbackRewards.hpp"

#include "Core/Json.hpp"

namespace orlen {

// The values are matched by position, so they must follow the order of the struct's fields. The
// sheet line is two adjacent literals joined into one text; a comma between them would shift the
// texts after it.
FeedbackRewards FeedbackRewards::builtin() {
    return {
        10,
        50,
        "builtin",
        {
            "Confirmed bugs and ideas we build earn $10 in Marivone Cash, good toward any Marivone purchase.",
            "Share an idea we build, or catch a bug we confirm, and $10 in Marivone Cash lands in your account. "
            "A fully specced idea or a detailed walkthrough earns up to $50.",
            "We triage every report. If this bug is confirmed, $10 or more in Marivone Cash lands at",
            "We read every idea. If we build it, $10 or more in Marivone Cash lands at",
        },
    };
}

std::optional<FeedbackRewards> FeedbackRewards::decode(std::string_view text) {
    const auto doc = json::parse(text);
    if (!doc || !doc->is_object()) return std::nullopt;
    const auto base = json::strictInt(*doc, "base_usd");
    const auto max = json::strictInt(*doc, "max_usd");
    const auto source = json::stringMember(*doc, "source");
    // The presence of "copy" is checked before the lookup below, so a missing key is never
    // indexed.
    if (!base || !max || !source || !doc->contains("copy")) return std::nullopt;
    const json::Value& copy = (*doc)["copy"];
    if (!copy.is_object()) return std::nullopt;
    const auto settings = json::stringMember(copy, "settings_line");
    const auto sheet = json::stringMember(copy, "sheet_line");
    const auto bug = json::stringMember(copy, "confirm_bug");
    const auto idea = json::stringMember(copy, "confirm_idea");
    if (!settings || !sheet || !bug || !idea) return std::nullopt;
    return FeedbackRewards{*base, *max, *source, {*settings, *sheet, *bug, *idea}};
}

}  // namespace orlen
