/*
 * Works out the Help menu's addresses and the What's New wording from stored settings, build
 * values and plain arguments. Both addresses go through setting(), and supportPage() and
 * feedbackDraft() build on what website() and supportEmail() yield, so a missing address carries
 * through as none. The object caches no result: each call asks the settings again. whatsNewText()
 * uses numericallyGreater() to decide whether the install sentence is added.
 */
#include "UpdateExperience/HelpAddresses.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "Core/CompilerAlarms.hpp"
#include "Core/PercentEscape.hpp"
#include "Platform/Defaults.hpp"
#include "UpdateExperience/UpdateExperienceSettings.hpp"

#ifndef ORLEN_WEBSITE
#define ORLEN_WEBSITE ""
#endif
#ifndef ORLEN_SUPPORT_EMAIL
#define ORLEN_SUPPORT_EMAIL ""
#endif

namespace qx {

namespace {

std::string trimmed(const std::string& text) {
    // std::isspace is undefined for negative values, so bytes are taken as unsigned; UTF-8 text
    // has bytes above 127.
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// What a link's query may hold as it stands.
bool queryKept(unsigned char c) {
    if (orlen::isAlphanumericByte(c)) return true;
    // Space, "%" and "#" are not in this list, so they get escaped; a "%20" already in the text is
    // escaped again.
    for (char k : std::string_view("!$&'()*+,-./:;=?@_~"))
        if (c == static_cast<unsigned char>(k)) return true;
    return false;
}

}  // namespace

HelpAddresses::HelpAddresses(const orlen::Defaults& settings, std::string buildWebsite, std::string buildSupportEmail)
    : settings_(settings), buildWebsite_(std::move(buildWebsite)), buildSupportEmail_(std::move(buildSupportEmail)) {}

std::string HelpAddresses::buildWebsite() { return ORLEN_WEBSITE; }
std::string HelpAddresses::buildSupportEmail() { return ORLEN_SUPPORT_EMAIL; }

std::string HelpAddresses::setting(const orlen::Setting<std::string>& setting, const std::string& fallback) const {
    auto value = setting.stored(settings_);
    // A stored empty string counts as unset, so a setting can replace the build's value but not
    // blank it.
    return value && !value->empty() ? *value : fallback;
}

std::optional<std::string> HelpAddresses::website() const {
    auto site = setting(orlen::UpdateExperienceSettings::helpWebsite, buildWebsite_);
    if (site.empty()) return std::nullopt;
    return site;
}

std::optional<std::string> HelpAddresses::supportPage() const {
    auto site = website();
    if (!site) return std::nullopt;
    return *site + "/support";
}

std::optional<std::string> HelpAddresses::supportEmail() const {
    auto address = setting(orlen::UpdateExperienceSettings::helpSupportEmail, buildSupportEmail_);
    if (address.empty()) return std::nullopt;
    return address;
}

std::optional<std::string> HelpAddresses::feedbackDraft() const {
    auto address = supportEmail();
    if (!address) return std::nullopt;
    return "mailto:" + *address + "?subject=" + queryEncoded(appName);
}

std::string HelpAddresses::queryEncoded(const std::string& text) { return orlen::percentEscaped(text, queryKept); }

// Walks both texts together; the first difference decides. For "1.10" and "1.9", "1" and "."
// match, then the run "10" beats "9", where a plain text comparison would say the opposite.
bool HelpAddresses::numericallyGreater(const std::string& a, const std::string& b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            auto x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            // Leading zeros go first, so "07" equals "7"; a run of zeros alone finds no other
            // digit and becomes empty.
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            // Without leading zeros the longer run is the larger number, and equal lengths compare
            // as text, so no run can overflow an integer.
            if (x.size() != y.size()) return x.size() > y.size();
            if (x != y) return x > y;
            // Equal runs may differ in length ("07" and "7"), so each index moves to its own end.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) > static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // With one text used up, the longer is greater: "1.2.1" beats "1.2", while equal texts give
    // false.
    return i < a.size() && j >= b.size();
}

std::pair<std::string, std::string> HelpAddresses::whatsNewText(const std::string& installed,
                                                                const std::optional<std::string>& latest,
                                                                const std::optional<std::string>& notes,
                                                                bool reached) {
    // A feed that answered but named no version gets the offline notice too.
    if (!reached || !latest) return {offlineTitle, offlineBody};
    ORLEN_STRING_COPY_ALARMS_OFF
    std::string title = std::string("What's New in ") + appName + " " + *latest;
    ORLEN_STRING_COPY_ALARMS_ON
    std::string body = notes ? trimmed(*notes) : std::string();
    if (body.empty()) body = versionOnlyBody;
    if (!installed.empty() && installed != *latest && numericallyGreater(*latest, installed)) body += installSentence;
    return {title, body};
}

}  // namespace qx
