#pragma once
// The checklist: the brand's mark, "Set up <name>", the balanced subtitle,
// one row per permission and step (as they are when they fit, else inside a
// scroller), the Done button once every required row is done (prominent when
// every row is done and nothing is in progress; Return presses it) or the
// "Skip for now" link, and the footnote. It keeps no state of its own: the
// host hands it each new reading with `update`, and gets the person's
// actions through `act`, `skip` and `finish`.
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "OrlenApp/Permissions/ChecklistRow.hpp"
#include "OrlenApp/Permissions/QXBalancedWrap.hpp"

namespace Gtk {
class Box;
class Button;
class ScrolledWindow;
}  // namespace Gtk

namespace qx {

class ChecklistScreen : public QXBin {
public:
    struct Actions {
        std::function<void(const std::string& id)> act;
        std::function<void()> skip;
        std::function<void()> finish;
    };
    static constexpr int rowSpacing = 14;

    // The brand is resolved for `dark` here, so the screen has a mark of its own.
    ChecklistScreen(const QXWizardBrand& brand, bool dark, QXChecklistState state, Actions actions,
                    QXChecklistFit& fit);
    ~ChecklistScreen() override;

    // A new reading: rows change state in place (their transitions play).
    void update(QXChecklistState state);
    const QXChecklistState& state() const { return state_; }

    static std::string askLine(int required, int optional) { return QXChecklistRules::askLine(required, optional); }
    static std::string spelled(int n) { return QXChecklistRules::spelled(n); }
    static std::string subtitleText(const QXWizardProduct& p, int count, int optional, bool hasSteps) {
        return QXChecklistRules::subtitleText(p, count, optional, hasSteps);
    }
    // The content height a checklist of `rows` rows needs.
    static double checklistHeight(int rows, const std::optional<std::string>& subtitle,
                                  const std::vector<std::string>& benefits, const QXChecklistFit& fit);

    // What shows now.
    ChecklistRow* row(const std::string& id) const;
    bool scrolls() const;
    bool showsDone() const;
    bool doneProminent() const;
    const std::string& subtitle() const { return subtitle_; }
    const std::string& footnote() const { return footnote_; }
    // Each row's bounds in its window's coordinates.
    QXChecklistRowFrames rowFrames() const;
    // Return pressed on the window (the Done button's default action).
    bool pressReturn();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void buildClosing();
    int rowsNatural(int width) const;

    QXResolvedBrand brand_;
    QXChecklistState state_;
    Actions actions_;
    QXChecklistFit& fit_;
    QXLookStyle style_;
    std::string subtitle_, footnote_;
    Gtk::Box* column_ = nullptr;
    Gtk::Box* rows_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::Box* closing_ = nullptr;
    Gtk::Widget* closingControl_ = nullptr;
    std::map<std::string, ChecklistRow*> rowsByID_;
    bool showsDone_ = false, prominent_ = false;
    sigc::connection policyChange_;
};

// The brand's mark as a widget `height` points high (an empty box when it has
// none).
Gtk::Widget* wizardMark(const QXResolvedBrand& brand, int height);

}  // namespace qx
