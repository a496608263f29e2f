/*
 * Compares the help targets with answers rebuilt from the same settings, and the What's New words
 * with fixed version pairs. Each mismatch adds a line with the text that was read, so an empty
 * list means that everything agreed.
 */
#include "UpdateExperienceSelftest/HelpAddressesSelftest.hpp"

#include "UpdateExperience/OrlenHelp.hpp"
#include "UpdateExperience/UpdateExperienceSettings.hpp"

namespace qx {

namespace {

std::string printed(const std::pair<std::string, std::string>& pair) {
    return "(\"" + pair.first + "\", \"" + pair.second + "\")";
}

}  // namespace

std::vector<std::string> HelpAddressesSelftest::selftest(const HelpAddresses& help) {
    std::vector<std::string> failures;
    auto draft = help.feedbackDraft().value_or("");
    auto address = help.supportEmail().value_or("");
    // Without an address (or a site) the target is none and reads empty.
    if (draft != (address.empty() ? "" : "mailto:" + address + "?subject=Orlen%20Player"))
        failures.push_back("feedback draft reads " + draft);
    // The expected site comes from the same setting, with the build's own site passed beside it,
    // so the check follows this machine's configuration and not a fixed address.
    auto site = help.setting(orlen::UpdateExperienceSettings::helpWebsite, help.buildWebsite_);
    auto web = help.website().value_or("");
    if (web != site) failures.push_back("website reads " + web);
    auto support = help.supportPage().value_or("");
    if (support != (site.empty() ? "" : site + "/support")) failures.push_back("support page reads " + support);
    auto same = HelpAddresses::whatsNewText("0.33.8", "0.33.8", "Notes.", true);
    if (same.first != "What's New in Orlen Player 0.33.8" || same.second != "Notes.")
        failures.push_back("current version case reads " + printed(same));
    // Compared as text, "0.33.10" sorts before "0.33.8"; compared as versions it is the later one,
    // 10 against 8. This pair catches a comparison by character, and the next one catches it with
    // the two versions swapped.
    auto newer = HelpAddresses::whatsNewText("0.33.8", "0.33.10", "Notes.", true);
    if (newer.second.find("Check for Updates") == std::string::npos)
        failures.push_back("a newer version does not say how to install it: " + printed(newer));
    auto older = HelpAddresses::whatsNewText("0.33.10", "0.33.8", "Notes.", true);
    if (older.second.find("Check for Updates") != std::string::npos)
        failures.push_back("an older feed version offered an install: " + printed(older));
    // With no feed version and no notes, the title itself must ask the reader to connect.
    auto offline = HelpAddresses::whatsNewText("0.33.8", std::nullopt, std::nullopt, false);
    if (offline.first.find("Connect") == std::string::npos) failures.push_back("offline case reads " + printed(offline));
    return failures;
}

std::vector<std::string> OrlenHelpSelftest::selftest(const OrlenHelp& help) {
    return HelpAddressesSelftest::selftest(help.addresses_);
}

}  // namespace qx
