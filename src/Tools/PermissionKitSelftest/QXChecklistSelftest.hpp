#pragma once
// The checklist self-test: the rules the checklist style depends on, checked
// without a window: where the wizard steps aside for the settings window, the
// style words, a product step, how the checklist grows for a long subtitle
// and long row purposes, the renaming of "Accessibility" when the settings
// call the list otherwise, and the ask line. Each group adds at most one
// label (placement one per failing case). One line on `out`: the OK line
// with its fixed counts, or "checklist selftest FAILED: " and the labels
// joined by "; ".
//
// Text is measured by the caller (`measure`: the system font, as the rows
// draw); the rules are given at construction (the real ones unless told
// otherwise), so a test can break one and see the label that names it.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXChecklistRules.hpp"
#include "PermissionKit/QXStepAside.hpp"

namespace qx {

class QXChecklistSelftest {
public:
    static constexpr const char* okLine =
        "checklist selftest OK (placement 4, style 1, height 3, steps 1, names 5, rows 3, ask 4)";
    static constexpr const char* failedPrefix = "checklist selftest FAILED: ";

    struct Rules {
        std::function<std::optional<QXScreenFrame>(const QXScreenFrame&, const QXScreenFrame&, const QXScreenFrame&)>
            stepAside = &QXStepAside::place;
        std::function<std::optional<QXWizardStyle>(std::string_view)> style = &QXWizardStyles::fromRaw;
        std::function<double(int, const std::optional<std::string>&, const std::vector<std::string>&,
                             const QXChecklistFit&, const QXTextHeight&)>
            checklistHeight = &QXChecklistRules::checklistHeight;
        std::function<double(const std::string&, const QXChecklistFit&, const QXTextHeight&)> benefitExtra =
            &QXChecklistRules::benefitExtra;
        std::function<std::string(int, int)> askLine = &QXChecklistRules::askLine;
        std::function<std::string(const std::string&, std::string_view, std::string_view)> paneWord;
        Rules();
    };

    // `fit`: the process's checklist record, whose `growRows` the rows case reads.
    QXChecklistSelftest(QXTextHeight measure, const QXChecklistFit& fit, Rules rules = {})
        : measure_(std::move(measure)), fit_(fit), rules_(std::move(rules)) {}

    bool run(std::ostream& out);
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void placement();
    bool height();
    bool names();
    bool rows();
    bool ask();

    QXTextHeight measure_;
    const QXChecklistFit& fit_;
    Rules rules_;
    std::vector<std::string> failures_;
};

}  // namespace qx
