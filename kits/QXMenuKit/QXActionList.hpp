#pragma once
// Sections of action rows as one vertical list: a highlighted row that follows
// the pointer and the arrow keys, the chosen row reported through `onRun`,
// Escape through `onCancel`. It never runs an action and never closes
// anything; its owner does. Its look is the painters below, which the live
// widget and still renders share.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXMenuAction.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace qx {

// Where each part of a list goes at a given width.
struct QXActionListLayout {
    enum class Kind { separator, header, row };
    struct Item {
        Kind kind;
        int section = 0;
        int row = -1;  // for rows
        QXRect frame;
        bool iconColumn = false;  // for rows: the section has symbols
    };
    std::vector<Item> items;
    double width = 0;
    double height = 0;
};

struct QXActionListMetrics {
    double rowFont = 15;  // 15 scaled by the desktop's text scale
    bool sheet = false;
    bool increasedContrast = false;
};

class QXActionList : public Gtk::Widget {
public:
    using OnRun = std::function<void(const QXMenuAction&)>;
    using OnCancel = std::function<void()>;

    QXActionList(std::vector<QXMenuSection> sections, bool sheet, OnRun onRun, OnCancel onCancel,
                 std::optional<std::string> previewHighlight = std::nullopt);
    ~QXActionList() override;

    const std::vector<QXMenuSection>& sections() const { return sections_; }
    // Shows other rows in place (a filter changed); the keyboard stays where
    // it is, the highlight is dropped when its row is gone.
    void setSections(std::vector<QXMenuSection> sections);
    const std::optional<std::string>& highlighted() const { return highlighted_; }
    void setHighlighted(std::optional<std::string> id);

    // One key press (what the key controller calls); answers whether the list
    // handled it.
    bool press(unsigned keyval);
    // The row under a point in the list's coordinates.
    const QXMenuAction* rowAt(double x, double y) const;
    // A row's frame in the list's coordinates (the first row with this id).
    std::optional<QXRect> frameOf(const std::string& id) const;

    // ----- rules

    // The ids of every enabled row, in order.
    static std::vector<std::string> runnable(const std::vector<QXMenuSection>& sections);
    // The highlight after a step of +1 or −1: no wrap; from no highlight (or a
    // highlight on no runnable row) down goes to the first, up to the last.
    static std::optional<std::string> moved(const std::vector<QXMenuSection>& sections,
                                            const std::optional<std::string>& highlighted, int step);
    // The first enabled row whose id is `highlighted`.
    static const QXMenuAction* chosen(const std::vector<QXMenuSection>& sections,
                                      const std::optional<std::string>& highlighted);

    // ----- look

    static QXActionListLayout layout(const std::vector<QXMenuSection>& sections, const QXActionListMetrics& m,
                                     double width);
    static double naturalWidth(const std::vector<QXMenuSection>& sections, const QXActionListMetrics& m);
    static void paintRow(Gtk::Snapshot& s, const QXRect& frame, const QXMenuAction& row, bool highlighted,
                         bool iconColumn, const QXResolved& r, const QXActionListMetrics& m);
    static void paintHeader(Gtk::Snapshot& s, const QXRect& frame, const std::string& title, const QXResolved& r);
    static void paintSeparator(Gtk::Snapshot& s, const QXRect& frame, const QXResolved& r);
    // The whole list at `width`, for still renders; answers its height.
    static double paint(Gtk::Snapshot& s, double width, const std::vector<QXMenuSection>& sections,
                        const std::optional<std::string>& highlighted,
                        const std::optional<std::string>& previewHighlight, const QXResolved& r,
                        const QXActionListMetrics& m);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Row;
    QXActionListMetrics metrics() const;
    QXResolved resolved() const;
    bool lit(const QXMenuAction& row) const;
    void pointerAt(double x, double y);
    void scrollToHighlight();
    void rebuildRows();
    void releaseRows();

    std::vector<QXMenuSection> sections_;
    bool sheet_;
    OnRun onRun_;
    OnCancel onCancel_;
    std::optional<std::string> previewHighlight_;
    std::optional<std::string> highlighted_;
    std::vector<Row*> rows_;
    QXActionListLayout layout_;
    struct Measured {
        QXActionListMetrics metrics;
        double width, height;
    };
    mutable std::optional<Measured> measured_;
    QXChildRelease letGo_{*this, [this] { releaseRows(); }};  // last: goes before what it lets go
};

}  // namespace qx
