#pragma once
// One row of the checklist: an icon disc, the title with an "Optional" tag,
// the purpose line, and the trailing control of its state (the quiet Done
// mark with its check pulse, the Allow capsule, the secondary capsule, or
// "Fix"); while its step is in progress the whole row is a dashed
// placeholder naming what is left to do. 70 points high plus the purpose's
// extra lines; the row keeps the fit record's `cutRows` exact for its id.
#include <functional>

#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXChecklistRules.hpp"
#include "PermissionKit/QXWizardBrand.hpp"

namespace Gtk {
class Box;
class Stack;
}  // namespace Gtk

namespace qx {

class ChecklistRow : public QXBin {
public:
    static constexpr int baseHeight = 70;
    static constexpr int textAllowance = 62;

    ChecklistRow(const QXResolvedBrand& brand, QXChecklistItem item, QXRowState state, std::function<void()> act,
                 QXChecklistFit& fit);

    static std::string symbol(const QXPermission& permission) { return QXChecklistRules::symbol(permission); }
    static double benefitExtra(const std::string& benefit, const QXChecklistFit& fit);

    // A new state; the change plays its transition.
    void setState(QXRowState state);
    QXRowState state() const { return state_; }
    const QXChecklistItem& item() const { return item_; }
    int rowHeight() const;
    // The trailing control's label ("Done", the button label or "Fix"); empty in
    // progress.
    std::string controlText() const;
    bool showsPlaceholder() const { return state_ == QXRowState::inSettings; }
    const std::string& spokenName() const { return spoken_; }
    // Runs the row's action as its control (or the placeholder) would.
    void activate();
    // The last measured height of the text column.
    double textHeight() const { return textHeight_; }
    QXMotion* checkMotion() const { return check_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void build();
    Gtk::Widget* makeRow();
    Gtk::Widget* makeControl();
    Gtk::Widget* makePlaceholder();
    void checkFit(int columnWidth);

    QXResolvedBrand brand_;
    QXChecklistItem item_;
    QXRowState state_;
    std::function<void()> act_;
    QXChecklistFit& fit_;
    QXLookStyle style_;
    Gtk::Widget* column_ = nullptr;
    QXMotion* face_ = nullptr;
    QXMotion* check_ = nullptr;
    std::string spoken_;
    double textHeight_ = 0;
};

}  // namespace qx
