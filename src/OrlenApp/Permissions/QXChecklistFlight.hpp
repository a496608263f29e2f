#pragma once
// A checklist row's picture flying between the row and the grant card, drawn
// over the wizard window's content (the toolkit cannot stack top-levels, so
// the flight stays inside the window): `flyOut` from the row to the card,
// cross-fading into the card's picture and revealing the real card where it
// lands; `returnHome` from the card back to the row, fading as it goes, once
// the row's grant arrived. Each flight has its number, runs on its own and
// ends `duration` + 0.02 s after it started; nothing flies while animations
// are off (the desktop's reduced motion). Main loop only.
#include <functional>
#include <sigc++/connection.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/paintable.h>
#include <sigc++/trackable.h>

#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Overlay;
class Widget;
}  // namespace Gtk

namespace qx {

class QXDragCompanion;
class QXPermissionDragHelper;

class QXChecklistFlight : public sigc::trackable {
public:
    static constexpr double outSeconds = 0.36;
    static constexpr double homeSeconds = 0.3;
    static constexpr double endSlack = 0.02;
    static constexpr double homeOpacity = 0.2;

    // `overlay`: where flights are drawn (the window's content); none: nothing flies.
    QXChecklistFlight(std::function<Gtk::Overlay*()> overlay, QXPermissionDragHelper& helper,
                      QXDragCompanion& companion);
    ~QXChecklistFlight();

    // The cubic Bézier (0.2, 0.8), (0.2, 1.0) at progress `p` (0…1).
    static double ease(double p);
    static QXRect between(const QXRect& from, const QXRect& to, double t);

    void fly(const QXRect& from, const QXRect& to, Glib::RefPtr<Gdk::Paintable> start, Glib::RefPtr<Gdk::Paintable> end,
             double duration, bool fadeAtEnd, std::function<void()> completion);
    void flyOut(Glib::RefPtr<Gdk::Paintable> row, std::optional<QXRect> from, Glib::RefPtr<Gdk::Paintable> strip,
                const QXRect& to);
    void returnHome(std::optional<QXRect> to, const std::string& permissionID);

    int lastID() const { return nextID_; }
    int liveCount() const { return static_cast<int>(live_.size()); }
    bool isLive(int id) const { return live_.contains(id); }
    // The flight's drawn picture while it is live.
    Gtk::Widget* flightWidget(int id) const;

private:
    struct Live {
        Gtk::Widget* widget = nullptr;
        std::function<void()> done{};
        unsigned tick = 0;
        // Forgets the widget when it goes first (its window closed mid-flight).
        sigc::connection gone{};
    };
    bool motionAllowed() const;
    void end(int id);

    std::function<Gtk::Overlay*()> overlay_;
    QXPermissionDragHelper& helper_;
    QXDragCompanion& companion_;
    int nextID_ = 0;
    std::map<int, Live> live_;
    std::vector<orlen::MainQueue::Timer> timers_;
};

}  // namespace qx
