#pragma once
// The keyboard-driven month calendar: previous and next month buttons round
// the month title, the weekday letters, the day grid and a footer with "Today"
// and an optional "Clear". It keeps no selection of its own: the host passes
// the selected day in and hears of picks, clears and cancels. Drawn as one
// widget in the kit's painters; it draws no panel under itself.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXCalendarModel.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace qx {

// A plain button's look in the calendar: link buttons (accent text, a fill
// while pressed) and hover buttons (a fill while hovered or pressed).
struct QXLinkButtonStyle {
    QXResolved r;
    static constexpr double font = 14, padX = 6, padY = 4, radius = 6;
    void draw(Gtk::Snapshot& s, const QXRect& frame, const std::string& label, bool pressed) const;
};

struct QXHoverButtonStyle {
    QXResolved r;
    double radius = 8;
    bool enabled = true;
    void drawBack(Gtk::Snapshot& s, const QXRect& frame, bool hover, bool pressed) const;
};

class QXCalendarView : public Gtk::Widget {
public:
    struct Callbacks {
        std::function<void(QXInstant)> onPick;
        std::function<void()> onClear;
        std::function<void()> onCancel;
    };
    QXCalendarView(QXCalendarInput input, bool showsClear, Callbacks callbacks, bool fixedWidth,
                   QXCalendarModel::Clock clock = nullptr);
    ~QXCalendarView() override;

    static std::string monthTitle(QXInstant at, const QXCalendar& calendar) {
        return QXCalendarModel::monthTitle(at, calendar);
    }
    static std::string spoken(QXInstant at, const QXCalendar& calendar) { return QXCalendarModel::spoken(at, calendar); }

    // The host builds the calendar again with a new selection; month and focus stay.
    void update(QXCalendarInput input);
    const QXCalendarModel& model() const { return model_; }
    // One key as the grid's key controller sees it; every key of the map is used.
    bool press(unsigned keyval);

    // Where things are drawn, for pointer input and tests.
    struct Layout {
        QXRect previous, next, title;
        std::vector<QXRect> letters;
        std::vector<QXRect> cells;  // one per entry of the model's days
        QXRect divider, today, clear;
        double height = 0;
    };
    Layout layout(double width) const;
    // A click at a point of the widget (as the click gesture reports it).
    void click(double x, double y);

    static constexpr double fixedWidthValue = 276;

    // The view drawn still at `width` (nothing hovered, pressed or focused),
    // for pictures; answers the height drawn.
    double paintStill(Gtk::Snapshot& s, double width, const QXResolved& r, double dayFont) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    class DayElement;
    enum class Target { none, previous, next, today, clear, cell };
    struct Hit {
        Target target = Target::none;
        std::size_t cell = 0;
        bool operator==(const Hit&) const = default;
    };
    Hit hitAt(double x, double y) const;
    void paint(Gtk::Snapshot& s, const Layout& l, const QXResolved& r, double dayFont, bool gridFocused) const;
    void activate(const Hit& hit);
    void updateAccessible();
    void syncDayElements();
    void releaseDays();

    QXCalendarModel model_;
    // One accessible element per day of the shown month (drawn by the view).
    std::vector<DayElement*> dayElements_;
    std::optional<QXInstant> spokenMonth_;
    std::vector<std::string> spokenNames_;
    bool showsClear_;
    Callbacks callbacks_;
    bool fixedWidth_;
    Hit hover_, pressed_;
    QXChildRelease letGo_{*this, [this] { releaseDays(); }};  // last: goes before what it lets go
};

// The thin line between the calendar and the time list.
class QXDivider : public Gtk::Widget {
public:
    QXDivider();
    static double width(bool increasedContrast) { return increasedContrast ? 1.5 : 1; }
    static QXColor color(const QXResolved& r) { return r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
};

}  // namespace qx
