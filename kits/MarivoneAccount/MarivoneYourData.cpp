/*
 * Opens the user's data page in the browser and, for openYourData, follows up when the user
 * returns. live_ holds the number of the open page and back_ the wait for an active window.
 * Activation leads to pageClosed, which frees both and, if there is a token, renews it; the
 * renewal's result then decides the answer.
 */
#include "MarivoneAccount/MarivoneYourData.hpp"

#include "MarivoneAccount/MarivoneOpener.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/WindowTracker.hpp"

namespace marivone {

std::optional<std::string> MarivoneYourData::yourDataURL() const {
    auto page = kit_.accountURL();
    if (!page) return std::nullopt;
    return *page + "?" + orlen::HttpClient::query({{"app", kit_.product()}}) + "#data";
}

std::optional<std::string> MarivoneYourData::yourDataBrowserURL() const {
    auto page = kit_.accountURL();
    if (!page) return std::nullopt;
    return *page + "#data";
}

bool MarivoneYourData::openDownloadMyData(MarivoneOpener& from) {
    if (!kit_.gate().allow("download my data")) return false;
    auto page = yourDataBrowserURL();
    return page && from.openInBrowser(*page);
}

void MarivoneYourData::openYourData(MarivoneOpener& from, std::function<void(bool deleted)> completion) {
    // Answers go through onMain with a copy of completion, because the reference captured here
    // ends with this call.
    auto answer = [this, &completion](bool deleted) { kit_.onMain([completion, deleted] { completion(deleted); }); };
    if (!kit_.gate().allow("your data")) return answer(false);
    if (live_) return answer(false);
    auto page = yourDataURL();
    if (!page) return answer(false);
    const std::uint64_t number = ++pages_;
    // Taken before the browser opens, so a call made meanwhile is refused; given back if opening
    // fails.
    live_ = number;
    if (!from.openInBrowser(*page)) {
        live_.reset();
        return answer(false);
    }
    // The page is in the browser; the user is done with it when one of our
    // windows is active again.
    back_ = kit_.parts_.notifications.observe(orlen::WindowTracker::didBecomeActive,
                                              [this, number, completion](const orlen::Notification&) {
                                                  kit_.onMain([this, number, completion] {
                                                      pageClosed(number, completion);
                                                  });
                                              });
}

void MarivoneYourData::pageClosed(std::uint64_t page, const std::function<void(bool)>& completion) {
    // Several activations may queue this before the first runs. The first clears live_, so the
    // rest return here and completion is not run again.
    if (live_ != page) return;
    live_.reset();
    back_.reset();
    if (!kit_.token()) {
        completion(false);
        return;
    }
    kit_.renewal().renewToken([completion](const MarivoneRenewal::RenewResult& result) {
        // A renewal that succeeds, or fails in another way, answers false.
        completion(result == MarivoneRenewal::RenewResult::refused("account_deleted"));
    });
}

}  // namespace marivone
