#pragma once
// The identity of the Coming Soon screen's pressable controls and, while the
// press self-test runs, where each of them stands.
//
// csID() gives a control its identifier ("comingsoon.day.2026-03-04"): a
// name kept on the widget (csNameOf; GTK 4.8 has no accessibility
// identifier) and an entry in the press table's registry, identifier to
// widget, which a test or the press plan reads to find the control. Only
// while the switch is on ("1" exactly in ORLEN_VERIFY_COMINGSOON_PRESS, the
// root reads it: ComingSoonVerify::press) does it also attach a
// CSFrameProbe, which records the control's frame in its window (top left
// origin, y down) when the control is mapped and on every later change of
// that frame, and forgets it when the control is unmapped or its centre is
// clipped out of sight (scrolled away, say), only while the entry is still
// its own. One table per screen's owner, handed down through the views; main
// thread only.
#include <map>
#include <optional>
#include <string>
#include <sigc++/trackable.h>

#include "Watching/FrameProbe.hpp"


namespace Gtk {
class Widget;
}

namespace orlen {

class ChannelState;

class CSPress final : public FrameProbe, public sigc::trackable {
public:
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Frame {
        Rect rect;
        std::string token;  // the recording probe's
    };

    // The press self-test over this table (CSPressPlan).
    class Plan {
    public:
        virtual ~Plan() = default;
        virtual void start(ChannelState& state) = 0;
    };

    // `plan`, when given, outlives the table.
    explicit CSPress(bool enabled, Plan* plan = nullptr) : enabled_(enabled), plan_(plan) {}
    CSPress(const CSPress&) = delete;
    CSPress& operator=(const CSPress&) = delete;

    bool enabled() const { return enabled_; }
    // The section came on screen: while the switch is on, the first call
    // starts the press plan (which may refuse); later calls do nothing.
    void run(ChannelState& state);
    bool started() const { return started_; }

    void record(const std::string& id, const Rect& rect, const std::string& token);
    // Removes the entry of `id` only when `token` recorded it.
    void forget(const std::string& id, const std::string& token);
    // A control another view draws (the episode checklist's toggles): enrolled
    // under `id`, with a probe while the switch is on.
    void record(const std::string& id, Gtk::Widget& control) override;
    std::optional<Frame> frame(const std::string& id) const;
    std::size_t frames() const { return frames_.size(); }

    // The control last given `id` while it lives; none otherwise.
    Gtk::Widget* control(const std::string& id) const;
    void enroll(const std::string& id, Gtk::Widget& widget);

private:
    // A control enrolled under an id, let go by the toolkit as the widget
    // goes (a weak pointer: a month of controls connects no handler each).
    // Held in place by its map (which never moves an entry).
    class Enrolled {
    public:
        Enrolled() = default;
        Enrolled(const Enrolled&) = delete;
        Enrolled& operator=(const Enrolled&) = delete;
        ~Enrolled() { set(nullptr); }
        void set(Gtk::Widget* widget);
        // The widget while it lives.
        Gtk::Widget* widget() const { return alive_ ? widget_ : nullptr; }

    private:
        Gtk::Widget* widget_ = nullptr;
        void* alive_ = nullptr;  // the widget's object, cleared by the toolkit as it goes
    };

    bool enabled_;
    Plan* plan_;
    bool started_ = false;
    std::map<std::string, Frame> frames_;
    std::map<std::string, Enrolled> controls_;
    std::size_t sweepAt_ = 512;
};

// Records `widget`'s frame under `id` for as long as it is mapped. Owned by the
// widget (freed with it).
class CSFrameProbe {
public:
    static void attach(Gtk::Widget& widget, const std::string& id, CSPress& press);
    // The widget's frame in its window's coordinates; none when unrooted.
    static std::optional<CSPress::Rect> frameOf(Gtk::Widget& widget);
    // Whether the centre of `rect` (the widget's frame) lies inside every
    // clipping ancestor's frame: what a click there would reach.
    static bool centreShows(Gtk::Widget& widget, const CSPress::Rect& rect);
};

// Names the control and enrolls it; adds a probe while the switch is on.
void csID(Gtk::Widget& widget, const std::string& id, CSPress& press);

// Names one of many like widgets ("comingsoon-cell-2027-01-04"), kept on the
// widget for csNameOf and not as its widget name. A widget name is also its
// style's identifier, and like siblings share one worked-out style (and their
// children theirs) only while none has an identifier of its own: named so, a
// month of some 330 widgets works out a style for nearly every one of them
// on its first frame, where it now works out about half as many.
void csName(Gtk::Widget& widget, const std::string& name);
// The name csName or csID gave `widget`, else its widget name.
std::string csNameOf(const Gtk::Widget& widget);

}  // namespace orlen
