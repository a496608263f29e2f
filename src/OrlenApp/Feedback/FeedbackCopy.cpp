/*
 * Holds the fixed wording for each intent and builds the sentences that depend on a product name,
 * contact, page or status. of() picks the intent's table, and received() fills its sentence from
 * it. The functions keep no state and return new strings, apart from of(), which refers to
 * constants that live as long as the program. storeCreditMarkup() alone returns markup and escapes
 * its parts; the other sentences are plain text and need escaping before use as markup.
 */
#include "Feedback/FeedbackCopy.hpp"

#include <glib.h>

#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

// The values are matched to the type's fields by position, so reordering the fields means
// reordering all three tables.
constexpr FeedbackIntentCopy idea{"lightbulb.fill",
                                  "Idea",
                                  "Share an idea",
                                  "What would make this better for you?",
                                  "Add a line about your idea, then Send.",
                                  "Email (for a reply, and your reward)",
                                  true,
                                  "idea"};
constexpr FeedbackIntentCopy bug{"ladybug.fill",
                                 "Bug",
                                 "Report a bug",
                                 "What went wrong? What did you expect to happen instead?",
                                 "Add a line about what went wrong, then Send.",
                                 "Email (for a reply, and your reward)",
                                 true,
                                 "report"};
constexpr FeedbackIntentCopy praise{"text.bubble.fill",
                                    "Feedback",
                                    "Send feedback",
                                    "What's on your mind? We read every word.",
                                    "Add a line, then Send.",
                                    "Email (optional, if you'd like a reply)",
                                    false,
                                    "feedback"};

std::string escaped(std::string_view text) {
    // The length is passed because a string_view need not end in a null. GLib allocates the
    // result, so it is copied and then freed.
    gchar* out = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(out);
    g_free(out);
    return result;
}

}  // namespace

const FeedbackIntentCopy& FeedbackCopy::of(FeedbackIntent intent) {
    switch (intent) {
        case FeedbackIntent::bug: return bug;
        case FeedbackIntent::praise: return praise;
        // Idea leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        case FeedbackIntent::idea: break;
    }
    return idea;
}

std::string FeedbackCopy::title(std::string_view productName) { return "Make " + std::string(productName) + " better"; }

// The noun lands in mid-sentence after "Your", so it has to be lower case and singular.
std::string FeedbackCopy::received(FeedbackIntent intent) { return "Your " + std::string(of(intent).noun) + " is in."; }

std::string FeedbackCopy::trimmed(std::string_view text) { return std::string(unicode::trimWhiteSpace(text)); }

// A message of nothing but white space counts as none.
bool FeedbackCopy::hasMessage(std::string_view message) { return !unicode::trimWhiteSpace(message).empty(); }

std::string FeedbackCopy::whatHappensNext(FeedbackIntent intent, std::string_view contact,
                                          const FeedbackRewards::Copy& rewards, std::string_view productName) {
    // Trimmed first, so a contact of only spaces takes the branch without an address.
    const std::string address = trimmed(contact);
    switch (intent) {
        case FeedbackIntent::praise:
            // Praise gets the same sentence with or without a contact, and the rewards are not
            // mentioned.
            return "It goes straight to the people who build " + std::string(productName) + ".";
        case FeedbackIntent::bug:
            // The text points to a code "above", so whoever shows it has to place the code over
            // it.
            if (address.empty()) return "We triage every report. Hang onto the code above; it's your reference.";
            // The space, address and full stop are added here, so the reward wording must end
            // where an address can follow.
            return rewards.confirmBug + " " + address + ".";
        case FeedbackIntent::idea: break;
    }
    if (address.empty()) return "We read every idea. Hang onto the code above; it's your reference.";
    return rewards.confirmIdea + " " + address + ".";
}

std::string FeedbackCopy::storeCreditMarkup(std::string_view page) {
    // The page is escaped as well: an ampersand in its query or a quote would otherwise break the
    // link's attribute.
    return escaped(storeCredit) + " <a href=\"" + escaped(page) + "\">" + escaped(howItWorks) + "</a>";
}

std::string FeedbackCopy::failure(FeedbackClient::SendOutcome::Failure why, int status) {
    using F = FeedbackClient::SendOutcome::Failure;
    switch (why) {
        case F::connection: return failed;
        case F::unreachable: return unreachable;
        case F::notConfigured: return notConfigured;
        case F::unsendable: return unsendable;
        case F::service:
            // The status matters only for this cause: 503 is named in the sentence, while 0 or
            // less means there is no status to name and gives the text about an unreadable answer.
            if (status > 0)
                return "The feedback service couldn't take your message (it answered " + std::to_string(status) +
                       "). Try again later.";
            return "The feedback service's answer couldn't be read, so your message may not have arrived. Try again "
                   "later.";
    }
    // Reached only by a value outside the named causes, which gets the same text as a failed
    // connection.
    return failed;
}

}  // namespace orlen
