#pragma once
// The account page's section for the user's data ("/account#data"): the two
// addresses, the texts of its buttons, and two ways to open it. Opening it
// for download is fire-and-forget; openYourData() opens it in the default
// browser and, once one of this program's windows is active again, learns
// by renewing the token whether the account was deleted there (a service
// that refuses the token with "account_deleted" has by then made the renewal
// sign this computer out). Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/NotificationCenter.hpp"

namespace marivone {

class MarivoneOpener;
class MarivonePro;

class MarivoneYourData {
public:
    static constexpr const char* downloadMyDataTitle = "Download my data";
    static constexpr const char* deleteMyAccountTitle = "Delete my account";
    static constexpr const char* accountDeletedLine = "Your Marivone account is deleted and this app is signed out.";

    explicit MarivoneYourData(MarivonePro& kit) : kit_(kit) {}
    MarivoneYourData(const MarivoneYourData&) = delete;
    MarivoneYourData& operator=(const MarivoneYourData&) = delete;

    // hub + "/account?app=<product>#data"; none when the service address is
    // not usable.
    std::optional<std::string> yourDataURL() const;
    // hub + "/account#data".
    std::optional<std::string> yourDataBrowserURL() const;

    // Opens yourDataBrowserURL; whether the browser took it.
    bool openDownloadMyData(MarivoneOpener& from);
    // Opens yourDataURL and holds the page slot until one of the program's
    // windows is active again; `completion` runs once, later, true only when
    // the account turned out deleted. A second call while the page is held
    // answers false and leaves the first alone.
    void openYourData(MarivoneOpener& from, std::function<void(bool deleted)> completion);
    // Whether a page is held.
    bool live() const { return live_.has_value(); }

private:
    void pageClosed(std::uint64_t page, const std::function<void(bool)>& completion);

    MarivonePro& kit_;
    // The page on screen (its number), until the user is back.
    std::optional<std::uint64_t> live_;
    std::uint64_t pages_ = 0;
    orlen::NotificationCenter::Token back_;
};

}  // namespace marivone
