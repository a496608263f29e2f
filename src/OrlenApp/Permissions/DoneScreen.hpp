#pragma once
// The stepper's last screen: the mark, "All set." or "Ready when you are.",
// one balanced sentence about what is still off, the Done button and the
// footnote. A pure function of its inputs; the host makes it again when
// its readings change.
#include <functional>
#include <map>

#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXChecklistRules.hpp"
#include "PermissionKit/QXWizardBrand.hpp"

namespace qx {

class DoneScreen : public QXBin {
public:
    DoneScreen(const QXWizardBrand& brand, bool dark, const QXWizardProduct& product,
               const std::map<std::string, bool>& granted, const std::vector<QXPermission>& permissions,
               std::function<void()> close);

    static std::string englishList(const std::vector<std::string>& names) { return QXDoneRules::englishList(names); }
    static std::string stillOffLine(const std::vector<QXPermission>& o, const std::string& product) {
        return QXDoneRules::stillOffLine(o, product);
    }
    const std::vector<QXPermission>& outstanding() const { return outstanding_; }
    const std::string& title() const { return title_; }
    const std::string& lead() const { return lead_; }
    const std::string& footnote() const { return footnote_; }
    void pressDone() {
        if (close_) close_();
    }

private:
    std::vector<QXPermission> outstanding_;
    std::string title_, lead_, footnote_;
    std::function<void()> close_;
    QXLookStyle style_;
};

}  // namespace qx
