#pragma once
// The Help menu's addresses and the words of its What's New notice: rules
// over the settings "orlen.help.website" and "orlen.help.supportEmail" and
// this build's values (ORLEN_WEBSITE, ORLEN_SUPPORT_EMAIL), with nothing of
// the toolkit or the network, so that the tool run that checks them
// ("--selftest-help") loads no graphical library.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Setting.hpp"

namespace orlen {
class Defaults;
}  // namespace orlen

namespace qx {

class HelpAddresses {
public:
    static constexpr const char* appName = "Orlen Player";
    static constexpr const char* offlineTitle = "Connect to See What's New";
    static constexpr const char* offlineBody =
        "Check your internet connection and try again to read the latest release notes.";
    static constexpr const char* versionOnlyBody = "This build was published with only a version number.";
    static constexpr const char* installSentence =
        "\n\nTo install this version, choose Check for Updates\u2026 in the Help menu.";

    // `settings` is the standard store; it must outlive this.
    HelpAddresses(const orlen::Defaults& settings, std::string buildWebsite, std::string buildSupportEmail);

    // The values this build was made with; empty when it names none.
    static std::string buildWebsite();
    static std::string buildSupportEmail();

    // The values in force; none when empty.
    std::optional<std::string> website() const;
    std::optional<std::string> supportPage() const;
    std::optional<std::string> supportEmail() const;
    // "mailto:" + the address + "?subject=Orlen%20Player"; none without an address.
    std::optional<std::string> feedbackDraft() const;

    // A link's query text: what a query may hold as it stands, the rest
    // percent-escaped.
    static std::string queryEncoded(const std::string& text);
    // What the What's New notice says (title, body) for the installed
    // version and the feed's latest version and notes; `reached` false: the
    // feed did not answer.
    static std::pair<std::string, std::string> whatsNewText(const std::string& installed,
                                                            const std::optional<std::string>& latest,
                                                            const std::optional<std::string>& notes, bool reached);
    // Whether `a` is greater than `b`, digit runs compared as numbers.
    static bool numericallyGreater(const std::string& a, const std::string& b);

private:
    friend struct HelpAddressesSelftest;

    std::string setting(const orlen::Setting<std::string>& setting, const std::string& fallback) const;

    const orlen::Defaults& settings_;
    std::string buildWebsite_;
    std::string buildSupportEmail_;
};

}  // namespace qx
