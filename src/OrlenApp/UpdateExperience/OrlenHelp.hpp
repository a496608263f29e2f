#pragma once
// The Help menu's targets: the product web site, its support page, a support
// mail draft, and the "What's New" notice, which reads the latest release's
// version and notes from the update feed and says whether that release is
// newer than the installed one and how to get it.
//
// The web site (an https origin written without a trailing slash) and the
// support address are this build's (ORLEN_WEBSITE, ORLEN_SUPPORT_EMAIL, both
// empty unless the build names them), and the settings "orlen.help.website"
// and "orlen.help.supportEmail" take their place when set. Empty: the Help
// items that use them do nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "UpdateExperience/HelpAddresses.hpp"
#include "UpdateExperience/QXMenuController.hpp"

namespace orlen {
class Defaults;
class HttpClient;
}  // namespace orlen

namespace qx {

class QXUpdateService;

class OrlenHelp {
public:
    static constexpr const char* appName = HelpAddresses::appName;
    static constexpr double fetchLimit = 10;
    static constexpr const char* offlineTitle = HelpAddresses::offlineTitle;
    static constexpr const char* offlineBody = HelpAddresses::offlineBody;
    static constexpr const char* noFeedTitle = "No Release Notes in This Build";
    static constexpr const char* noFeedBody =
        "This build of Orlen Player has no update feed, so it has no release notes to show.";
    static constexpr const char* noSupportTitle = "No Support Page in This Build";
    static constexpr const char* noSupportBody =
        "This build of Orlen Player names no support page or support address. Ask whoever gave you this copy, "
        "or use Send Feedback\u2026 in the Help menu.";
    static constexpr const char* versionOnlyBody = HelpAddresses::versionOnlyBody;
    static constexpr const char* installSentence = HelpAddresses::installSentence;

    struct Parts {
        // The standard store (the two settings).
        const orlen::Defaults& settings;
        // The feed's origin, the app key and the installed version, and the
        // client of the request; none: What's New does nothing.
        QXUpdateService* updater = nullptr;
        orlen::HttpClient* http = nullptr;
        // Shows a notice with one "OK" button; called on the main loop.
        std::function<void(const std::string& title, const std::string& body)> notice;
        // The values this build was made with (buildWebsite(), buildSupportEmail()).
        std::string buildWebsite = HelpAddresses::buildWebsite();
        std::string buildSupportEmail = HelpAddresses::buildSupportEmail();
    };

    explicit OrlenHelp(Parts parts);
    // Waits for a What's New request still under way (it is abandoned).
    ~OrlenHelp();
    OrlenHelp(const OrlenHelp&) = delete;
    OrlenHelp& operator=(const OrlenHelp&) = delete;

    // The values in force; none when empty.
    std::optional<std::string> website() const;
    std::optional<std::string> supportPage() const;
    std::optional<std::string> supportEmail() const;
    // "mailto:" + the address + "?subject=Orlen%20Player"; none without an address.
    std::optional<std::string> feedbackDraft() const;
    // What Contact Support opens: the support page, else a mail draft to the
    // support address. With neither, it shows the notice that this build
    // names none and answers none.
    std::optional<std::string> contactTarget() const;
    // The menu controller's Help targets, as they are now.
    QXMenuController::HelpTargets helpTargets() const;

    // Fetches the feed on a worker and shows the notice on the main loop;
    // returns at once. Without a feed address no request goes out and the
    // notice says this build has no feed. Answers whether a request went out.
    bool whatsNew();
    // What the notice says for a feed reply (`body` none: no reply).
    static std::pair<std::string, std::string> noticeFor(const std::string& installed,
                                                         const std::optional<std::string>& body);

private:
    friend struct OrlenHelpSelftest;

    Parts parts_;
    HelpAddresses addresses_;
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<Worker> workers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> abandon_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace qx
