#include "UpdateExperience/OrlenHelp.hpp"

#include <cctype>

#include <nlohmann/json.hpp>

#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "UpdateExperience/QXMenuController.hpp"
#include "UpdaterService/QXUpdateService.hpp"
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
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string printed(const std::pair<std::string, std::string>& pair) {
    return "(\"" + pair.first + "\", \"" + pair.second + "\")";
}

}  // namespace

std::string OrlenHelp::buildWebsite() { return ORLEN_WEBSITE; }
std::string OrlenHelp::buildSupportEmail() { return ORLEN_SUPPORT_EMAIL; }

OrlenHelp::OrlenHelp(Parts parts) : parts_(std::move(parts)) {}

OrlenHelp::~OrlenHelp() {
    *alive_ = false;
    *abandon_ = true;
    workers_.clear();  // joins each
}

std::string OrlenHelp::setting(const orlen::Setting<std::string>& setting, const std::string& fallback) const {
    auto value = setting.stored(parts_.settings);
    return value && !value->empty() ? *value : fallback;
}

std::optional<std::string> OrlenHelp::website() const {
    auto site = setting(orlen::UpdateExperienceSettings::helpWebsite, parts_.buildWebsite);
    if (site.empty()) return std::nullopt;
    return site;
}

std::optional<std::string> OrlenHelp::supportPage() const {
    auto site = website();
    if (!site) return std::nullopt;
    return *site + "/support";
}

std::optional<std::string> OrlenHelp::supportEmail() const {
    auto address = setting(orlen::UpdateExperienceSettings::helpSupportEmail, parts_.buildSupportEmail);
    if (address.empty()) return std::nullopt;
    return address;
}

std::optional<std::string> OrlenHelp::feedbackDraft() const {
    auto address = supportEmail();
    if (!address) return std::nullopt;
    return "mailto:" + *address + "?subject=" + QXMenuController::queryEncoded(appName);
}

std::optional<std::string> OrlenHelp::contactTarget() const {
    if (auto page = supportPage()) return page;
    if (auto draft = feedbackDraft()) return draft;
    if (parts_.notice) parts_.notice(noSupportTitle, noSupportBody);
    return std::nullopt;
}

QXMenuController::HelpTargets OrlenHelp::helpTargets() const {
    return {.website = website(), .releaseNotes = std::nullopt, .supportEmail = supportEmail(), .appName = appName};
}

bool OrlenHelp::numericallyGreater(const std::string& a, const std::string& b) {
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            auto x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size()) return x.size() > y.size();
            if (x != y) return x > y;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) > static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return i < a.size() && j >= b.size();
}

std::pair<std::string, std::string> OrlenHelp::whatsNewText(const std::string& installed,
                                                            const std::optional<std::string>& latest,
                                                            const std::optional<std::string>& notes, bool reached) {
    if (!reached || !latest) return {offlineTitle, offlineBody};
    std::string title = std::string("What's New in ") + appName + " " + *latest;
    std::string body = notes ? trimmed(*notes) : std::string();
    if (body.empty()) body = versionOnlyBody;
    if (!installed.empty() && installed != *latest && numericallyGreater(*latest, installed)) body += installSentence;
    return {title, body};
}

std::pair<std::string, std::string> OrlenHelp::noticeFor(const std::string& installed,
                                                         const std::optional<std::string>& body) {
    bool reached = false;
    std::optional<std::string> latest, notes;
    if (body) {
        auto json = nlohmann::json::parse(*body, nullptr, false);
        if (!json.is_discarded() && json.is_object()) {
            reached = true;
            if (auto it = json.find("version"); it != json.end() && it->is_string()) latest = it->get<std::string>();
            if (auto it = json.find("notes"); it != json.end() && it->is_string()) notes = it->get<std::string>();
        }
    }
    return whatsNewText(installed, latest, notes, reached);
}

bool OrlenHelp::whatsNew() {
    const bool fed = parts_.updater && parts_.http && !parts_.updater->feedBase().empty() &&
                     !parts_.updater->appKey().empty();
    if (!fed) {
        if (parts_.notice) parts_.notice(noFeedTitle, noFeedBody);
        return false;
    }
    const auto& base = parts_.updater->feedBase();
    const auto& key = parts_.updater->appKey();
    orlen::HttpClient::Request request;
    request.url = base + "/" + key + "/appcast.json";
    request.totalLimit = fetchLimit;
    // Never a cached copy: the release may have changed since.
    request.headers = {{"Cache-Control", "no-cache"}};
    request.abandon = abandon_.get();
    std::string installed = parts_.updater->currentVersion().version;
    std::weak_ptr<bool> alive = alive_;
    auto abandon = abandon_;
    std::erase_if(workers_, [](const Worker& w) { return w.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({done, std::jthread([this, request, installed, alive, abandon, done] {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } marked{*done};
        auto response = parts_.http->get(request);
        std::optional<std::string> body;
        // The status is not looked at: an error page reads as no feed.
        if (!response.error && !response.abandoned) body = response.body;
        auto text = noticeFor(installed, body);
        if (*abandon) return;
        orlen::MainQueue::post([this, alive, text] {
            if (auto still = alive.lock(); still && *still && parts_.notice) parts_.notice(text.first, text.second);
        });
    })});
    return true;
}

std::vector<std::string> OrlenHelp::selftest() const {
    std::vector<std::string> failures;
    auto draft = feedbackDraft().value_or("");
    auto address = supportEmail().value_or("");
    // Without an address (or a site) the target is none and reads empty.
    if (draft != (address.empty() ? "" : "mailto:" + address + "?subject=Orlen%20Player"))
        failures.push_back("feedback draft reads " + draft);
    auto site = setting(orlen::UpdateExperienceSettings::helpWebsite, parts_.buildWebsite);
    auto web = website().value_or("");
    if (web != site) failures.push_back("website reads " + web);
    auto support = supportPage().value_or("");
    if (support != (site.empty() ? "" : site + "/support")) failures.push_back("support page reads " + support);
    auto same = whatsNewText("0.33.8", "0.33.8", "Notes.", true);
    if (same.first != "What's New in Orlen Player 0.33.8" || same.second != "Notes.")
        failures.push_back("current version case reads " + printed(same));
    auto newer = whatsNewText("0.33.8", "0.33.10", "Notes.", true);
    if (newer.second.find("Check for Updates") == std::string::npos)
        failures.push_back("a newer version does not say how to install it: " + printed(newer));
    auto older = whatsNewText("0.33.10", "0.33.8", "Notes.", true);
    if (older.second.find("Check for Updates") != std::string::npos)
        failures.push_back("an older feed version offered an install: " + printed(older));
    auto offline = whatsNewText("0.33.8", std::nullopt, std::nullopt, false);
    if (offline.first.find("Connect") == std::string::npos) failures.push_back("offline case reads " + printed(offline));
    return failures;
}

}  // namespace qx
