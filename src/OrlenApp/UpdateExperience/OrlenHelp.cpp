/*
 * Answers the Help menu's questions through HelpAddresses and runs the What's New fetch.
 * whatsNew() starts a worker that gets the feed, lets noticeFor() turn the reply into words and
 * posts the notice to the main loop. Two shared flags end this early: abandon_ is for the request
 * under way, alive_ for a notice already posted. workers_ has no lock, so whatsNew() and the
 * destructor belong on one thread.
 */
#include "UpdateExperience/OrlenHelp.hpp"

#include <nlohmann/json.hpp>

#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "UpdateExperience/QXMenuController.hpp"
#include "UpdaterService/QXUpdateService.hpp"

namespace qx {

// addresses_ reads parts_, not the moved-from argument, which works because parts_ is declared
// before it.
OrlenHelp::OrlenHelp(Parts parts)
    : parts_(std::move(parts)), addresses_(parts_.settings, parts_.buildWebsite, parts_.buildSupportEmail) {}

OrlenHelp::~OrlenHelp() {
    *alive_ = false;
    *abandon_ = true;
    // Workers reach parts_ through this, so they must end before the members go; abandon_ is
    // raised first so that the join need not wait for the whole fetch.
    workers_.clear();  // joins each
}

std::optional<std::string> OrlenHelp::website() const { return addresses_.website(); }

std::optional<std::string> OrlenHelp::supportPage() const { return addresses_.supportPage(); }

std::optional<std::string> OrlenHelp::supportEmail() const { return addresses_.supportEmail(); }

std::optional<std::string> OrlenHelp::feedbackDraft() const { return addresses_.feedbackDraft(); }

std::optional<std::string> OrlenHelp::contactTarget() const {
    if (auto page = supportPage()) return page;
    if (auto draft = feedbackDraft()) return draft;
    if (parts_.notice) parts_.notice(noSupportTitle, noSupportBody);
    return std::nullopt;
}

QXMenuController::HelpTargets OrlenHelp::helpTargets() const {
    return {.website = website(), .releaseNotes = std::nullopt, .supportEmail = supportEmail(), .appName = appName};
}

std::pair<std::string, std::string> OrlenHelp::noticeFor(const std::string& installed,
                                                         const std::optional<std::string>& body) {
    bool reached = false;
    std::optional<std::string> latest, notes;
    if (body) {
        // With exceptions turned off, malformed JSON comes back as a discarded value instead of
        // throwing on the worker thread.
        auto json = nlohmann::json::parse(*body, nullptr, false);
        if (!json.is_discarded() && json.is_object()) {
            reached = true;
            if (auto it = json.find("version"); it != json.end() && it->is_string()) latest = it->get<std::string>();
            if (auto it = json.find("notes"); it != json.end() && it->is_string()) notes = it->get<std::string>();
        }
    }
    return HelpAddresses::whatsNewText(installed, latest, notes, reached);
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
    // Drops finished workers so the list does not grow with each request. Erasing one joins its
    // thread, which has raised done on its way out and so ends shortly.
    std::erase_if(workers_, [](const Worker& w) { return w.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({done, std::jthread([this, request, installed, alive, abandon, done] {
        struct Done {
            // Raises the flag on each way out of the worker, the early return included.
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
            // This may run after the object is gone; the failed lock or the false flag then stops
            // it before this is touched.
            if (auto still = alive.lock(); still && *still && parts_.notice) parts_.notice(text.first, text.second);
        });
    })});
    return true;
}


}  // namespace qx
