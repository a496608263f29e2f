#pragma once
// The stepper's first screen: the mark, "Set up <name>", the subtitle (the
// product's lead and what it asks for), one card per permission with a
// filled check or an empty circle after its reading, "Get Started", the
// "Not now" link and the balanced footnote. It keeps no state: the host
// makes it again when its readings change.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardProduct.hpp"

namespace qx {

class QXSymbolGlyph;

class SummaryScreen : public QXBin {
public:
    SummaryScreen(const QXWizardBrand& brand, bool dark, const QXWizardProduct& product,
                  const std::vector<QXPermission>& permissions, const std::map<std::string, bool>& granted,
                  std::function<void()> start, std::function<void()> notNow);

    const std::string& subtitle() const { return subtitle_; }
    const std::string& footnote() const { return footnote_; }
    // The symbol each row shows, in the permissions' order.
    const std::vector<std::string>& rowSymbols() const { return symbols_; }
    // How many rows carry the "Optional" tag.
    int optionalTags() const { return optionalTags_; }
    void pressStart() {
        if (start_) start_();
    }
    void pressNotNow() {
        if (notNow_) notNow_();
    }
    Gtk::Button* startButton() const { return startButton_; }
    Gtk::Button* notNowButton() const { return notNowButton_; }

private:
    Gtk::Widget* row(const QXResolvedBrand& brand, const QXPermission& permission, bool granted);

    std::string subtitle_, footnote_;
    std::vector<std::string> symbols_;
    int optionalTags_ = 0;
    std::function<void()> start_, notNow_;
    Gtk::Button* startButton_ = nullptr;
    Gtk::Button* notNowButton_ = nullptr;
    QXLookStyle style_;
};

}  // namespace qx
