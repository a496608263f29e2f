#pragma once
// The composer's words: per intent, what its card, editor, hint and contact
// field say, and what the thank-you screen says will happen next.
#include <string>
#include <string_view>

#include "OrlenDiagnostics/FeedbackClient.hpp"
#include "OrlenDiagnostics/FeedbackIntent.hpp"
#include "OrlenDiagnostics/FeedbackRewards.hpp"

namespace orlen {

struct FeedbackIntentCopy {
    std::string_view symbol;
    std::string_view label;
    std::string_view accessibleLabel;
    std::string_view placeholder;
    std::string_view hint;
    std::string_view contactPlaceholder;
    bool rewardLine = true;
    std::string_view noun;  // "Your <noun> is in."
};

struct FeedbackCopy {
    static constexpr const char* subtitle = "Goes straight to the people who build it.";
    static constexpr const char* snapshotTitle = "Attach a snapshot of this screen";
    static constexpr const char* snapshotDetail = "Helps us see exactly what you saw.";
    static constexpr const char* snapshotSwitch = "Attach snapshot";
    static constexpr const char* storeCredit = "It is store credit, good toward anything Marivone sells.";
    static constexpr const char* howItWorks = "How it works";
    static constexpr const char* send = "Send";
    static constexpr const char* sending = "Sending\u2026";
    static constexpr const char* unavailable = "Send is unavailable. ";
    static constexpr const char* failed = "Couldn't send. Check your connection and try again.";
    static constexpr const char* unreachable =
        "Couldn't reach the feedback service, so nothing was sent. It may be down; try again later.";
    static constexpr const char* notConfigured =
        "This build has no feedback service set up, so your message can't be sent from here.";
    static constexpr const char* unsendable =
        "Your message has characters that can't be sent. Remove them and try again.";
    static constexpr const char* screenshotNote = "Screenshot didn't upload; your words were sent.";
    static constexpr const char* thanks = "Thank you!";
    static constexpr const char* copyCode = "Copy reference code ";
    static constexpr const char* done = "Done";
    static constexpr const char* close = "Close";
    static constexpr const char* windowTitle = "Send Feedback";

    static const FeedbackIntentCopy& of(FeedbackIntent intent);
    // The banner's sentence for a report that failed: what failed, in words
    // that blame the connection only when the connection failed.
    static std::string failure(FeedbackClient::SendOutcome::Failure why, int status);
    // "Make <product> better".
    static std::string title(std::string_view productName);
    // "Your idea is in.", "Your report is in.", "Your feedback is in.".
    static std::string received(FeedbackIntent intent);
    // Trimmed of white space and line breaks at both ends.
    static std::string trimmed(std::string_view text);
    // Whether the trimmed text is not empty.
    static bool hasMessage(std::string_view message);
    // The sentence under the code, from the intent and the contact (trimmed here).
    static std::string whatHappensNext(FeedbackIntent intent, std::string_view contact,
                                       const FeedbackRewards::Copy& rewards, std::string_view productName);
    // The reward line's second sentence as Pango markup: the sentence escaped,
    // then the one link, its address escaped.
    static std::string storeCreditMarkup(std::string_view page);
};

}  // namespace orlen
