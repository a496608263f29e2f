/*
 * Tests the off-screen picture gate with small widgets whose right answer is known beforehand.
 * Decoys sent through write are judged by exit code and by the files left in a scratch folder;
 * controls go through renderFrame and are judged by their size, at two pixels a point. Each case
 * has its own block, so its widget is gone before the next one starts. Failures are collected and
 * do not end the run, and the command-line entry turns them into printed lines and an exit code.
 */
#include "MainWindowSelftest/OffscreenShotSelftest.hpp"

#include <cmath>
#include <filesystem>
#include <iostream>

#include <gtkmm.h>

#include "Core/Uuid.hpp"

namespace orlen {

namespace {

// The provider reaches this widget alone, so despite the "*" selector the children keep their
// themed look.
Glib::RefPtr<Gtk::CssProvider> background(Gtk::Widget& w, const std::string& color) {
    auto css = Gtk::CssProvider::create();
    css->load_from_data("* { background-color: " + color + "; }");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    w.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return css;
}

// A block of `rows` grey stripes, `rowHeight` points each, 300 points wide.
class Stripes : public Gtk::Widget {
public:
    Stripes(int rows, double rowHeight) : Glib::ObjectBase("OrlenOffscreenStripes"), rows_(rows), rowHeight_(rowHeight) {}
    void setRows(int rows) {
        rows_ = rows;
        // Without this the widget would keep the height measured for the old row count.
        queue_resize();
    }
    int rows() const { return rows_; }

protected:
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        // Minimum equals natural, so a layout has no smaller size to fall back on: 12 rows of 40
        // ask for 480 points. A baseline of -1 means there is none.
        minimum = natural = o == Gtk::Orientation::HORIZONTAL ? 300 : int(rows_ * rowHeight_);
        mb = nb = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        for (int i = 0; i < rows_; ++i) {
            Gdk::RGBA c;
            const double level = i % 2 ? 0.84 : 0.92;
            c.set_rgba(level, level, level, 1);
            graphene_rect_t r = GRAPHENE_RECT_INIT(0, float(i * rowHeight_), float(get_width()), float(rowHeight_));
            gtk_snapshot_append_color(s->gobj(), c.gobj(), &r);
        }
    }

private:
    int rows_;
    double rowHeight_;
};

// Grows from 2 rows to 12 when it first appears.
class GrowsOnAppear : public Stripes {
public:
    GrowsOnAppear() : Stripes(2, 40) {
        // Mapping takes the height from 2 * 40 = 80 points to 12 * 40 = 480, so a size taken
        // before the view is shown is too small.
        signal_map().connect([this] { setRows(12); });
    }
};

// Adds a 10-point row every 0.02 s while it has fewer than 200.
class KeepsGrowing : public Stripes {
public:
    KeepsGrowing() : Stripes(1, 10) {
        // From 1 row to 200 takes 199 ticks of 20 ms, about 4 seconds, far beyond the 0.15 its
        // cases pass, so the view is still growing when they look at it.
        timer_ = Glib::signal_timeout().connect(
            [this] {
                if (rows() < 200) setRows(rows() + 1);
                // Returning false ends the timer, on the tick that reaches 200 rows.
                return rows() < 200;
            },
            20);
    }
    // The timer's callback holds a bare this, so it has to be cut before the widget goes away.
    ~KeepsGrowing() override { timer_.disconnect(); }

private:
    sigc::connection timer_;
};

// Placeholder yellow over its whole area, 300 × 120 points.
class Yellow : public Gtk::Widget {
public:
    Yellow() : Glib::ObjectBase("OrlenOffscreenYellow") {}

protected:
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        minimum = natural = o == Gtk::Orientation::HORIZONTAL ? 300 : 120;
        mb = nb = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        Gdk::RGBA c;
        // Equals 255, 204, 0 in bytes, drawn over the full allocation so that no other colour
        // dilutes the frame.
        c.set_rgba(1, 204 / 255.0, 0, 1);
        graphene_rect_t r = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        gtk_snapshot_append_color(s->gobj(), c.gobj(), &r);
    }
};

std::string size(const OffscreenShot::Frame& f) {
    return std::to_string(f.image.width) + "x" + std::to_string(f.image.height) + " px";
}

}  // namespace

OffscreenShotSelftest::Result OffscreenShotSelftest::selftest() {
    std::vector<std::string> lines, failures;
    namespace fs = std::filesystem;

    // 1. Decoy: a frame painted placeholder yellow must be refused.
    const auto scratch = fs::temp_directory_path() / ("orlen-offscreen-selftest-" + Uuid::random().text());
    {
        Yellow yellow;
        const int code = write(yellow, 300, false, scratch, "yellow", 0.15);
        lines.push_back("decoy, a frame of placeholder yellow: write exit " + std::to_string(code));
        // The exit code shows why the frame was refused, and the file check below shows that the
        // refusal also kept the picture from its requested name.
        if (code != 4)
            failures.push_back("decoy: a frame of placeholder yellow returned " + std::to_string(code) +
                               " from write, expected 4");
        if (fs::exists(scratch / "yellow.png"))
            failures.push_back("decoy: a frame of placeholder yellow was written under its real name");
    }
    // 2. Control: real controls off screen.
    {
        Gtk::Box probe(Gtk::Orientation::VERTICAL, 6);
        probe.set_margin_start(20);
        probe.set_margin_end(20);
        probe.set_margin_top(20);
        probe.set_margin_bottom(20);
        auto keep = background(probe, "white");
        probe.append(*Gtk::make_managed<Gtk::Label>("Probe"));
        auto* field = Gtk::make_managed<Gtk::Entry>();
        field->set_text("Sample");
        field->set_placeholder_text("Field");
        probe.append(*field);
        auto* toggle = Gtk::make_managed<Gtk::Switch>();
        toggle->set_active(true);
        toggle->set_halign(Gtk::Align::START);
        probe.append(*toggle);
        // The controls get 0.4 where the yellow and growing decoys get 0.15, time enough for real
        // widgets to be laid out and drawn.
        auto frame = renderFrame(probe, 300, false, 0.4);
        // A frame that came back unsettled is counted the same as no frame.
        if (frame && frame->settled) {
            // A fraction from 0 to 1: it meets the limit as it is and is multiplied by 100 just
            // for the printed percentage.
            const double f = placeholderFraction(frame->image);
            lines.push_back(format("control, the same view off screen: %dx%d px, %.2f%% placeholder",
                                   frame->image.width, frame->image.height, f * 100));
            if (f > placeholderLimit)
                failures.push_back(format("control: the off-screen window frame read %.2f%% placeholder", f * 100));
            // 300 points at 2x make 600 pixels; a 1x rendering would give 300 and fail here.
            if (frame->image.width != 600)
                failures.push_back("control: frame is " + std::to_string(frame->image.width) +
                                   " px wide, expected 600 (2x)");
            // Compared in points while the message gives pixels: the 48-point floor is 96 pixels
            // at 2x.
            if (frame->image.pointHeight < floorPoints)
                failures.push_back("control: the probe frame is " + std::to_string(frame->image.height) +
                                   " px tall, under the 48-point floor");
        } else {
            failures.push_back("control: the off-screen window produced no frame");
        }
    }
    // 3. Control: a 480-point view.
    {
        Stripes tall(12, 40);
        auto frame = renderFrame(tall, 300, false, 0.4);
        if (frame && frame->settled) {
            lines.push_back("control, a 480-point view: " + size(*frame));
            // 12 rows of 40 points are 480 points, hence 960 pixels; a shorter frame means that
            // the view was cut.
            if (frame->image.width != 600 || frame->image.height != 960)
                failures.push_back("control: a 480-point view rendered " + size(*frame) + ", expected 600x960");
        } else {
            failures.push_back("control: the tall view produced no frame");
        }
    }
    // 5. Decoy: a 1-point frame.
    {
        Gtk::Box flat;
        auto keep = background(flat, "rgb(128,128,128)");
        // One point is far below the 48-point floor, and the grey background keeps the yellow test
        // from being the reason for the refusal.
        flat.set_size_request(300, 1);
        const int code = write(flat, 300, false, scratch, "flat", 0.4);
        lines.push_back("decoy, a 1-point frame: write exit " + std::to_string(code) + ", rejected-flat.png " +
                        (fs::exists(scratch / "rejected-flat.png") ? "written" : "missing"));
        if (code != 5)
            failures.push_back("decoy: a 1-point-tall frame returned " + std::to_string(code) +
                               " from write, expected 5");
        if (fs::exists(scratch / "flat.png"))
            failures.push_back("decoy: a 1-point-tall frame was written under its real name");
        // A refusal for height must leave its picture behind under the rejected- prefix, so the
        // exit code alone is not enough to pass.
        if (!fs::exists(scratch / "rejected-flat.png"))
            failures.push_back("decoy: no rejected-flat.png for the 1-point-tall frame");
    }
    // 6. Control: a view that grows on appear.
    {
        GrowsOnAppear grows;
        auto frame = renderFrame(grows, 300, false, 0.4);
        if (frame && frame->settled) {
            lines.push_back("control, a view that grows on appear: " + size(*frame));
            // Had the frame kept the height from before mapping, 80 points, it would be 160 pixels
            // tall instead of 960.
            if (frame->image.width != 600 || frame->image.height != 960)
                failures.push_back("control: a view that grows on appear rendered " + size(*frame) +
                                   ", expected 600x960 (clipped to its first height)");
        } else {
            failures.push_back("control: the view that grows on appear produced no frame");
        }
    }
    // 7. Decoy: a view that never settles.
    {
        KeepsGrowing growing;
        const int code = write(growing, 300, false, scratch, "growing", 0.15);
        lines.push_back("decoy, a view that never settles: write exit " + std::to_string(code));
        // Code 6 and not 4 or 5: the stripes are grey, and the case is about a height that is
        // still changing.
        if (code != 6)
            failures.push_back("decoy: a view still growing returned " + std::to_string(code) +
                               " from write, expected 6");
        if (fs::exists(scratch / "growing.png"))
            failures.push_back("decoy: a view still growing was written under its real name");
    }
    // 8. Decoy: the same view through render.
    {
        KeepsGrowing growing;
        auto frame = renderFrame(growing, 300, false, 0.15);
        // An unsettled frame is dropped, so the case passes with no frame or with one marked
        // unsettled, and fails when a growing view is reported as settled.
        if (frame && !frame->settled) frame.reset();
        lines.push_back("decoy, the same view through render: " + (frame ? size(*frame) : std::string("no frame")));
        if (frame)
            failures.push_back("decoy: render returned a " + size(*frame) + " frame for a view still growing, "
                               "expected none");
    }
    // With an error code the cleanup cannot throw on a file-system error, so the results are still
    // returned.
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return {std::move(failures), std::move(lines)};
}

int OffscreenShotSelftest::selftestCLI() {
    // The binding follows the field order of Result, failures first, though the measurements are
    // printed first.
    auto [failures, measured] = selftest();
    for (auto& line : measured) std::cout << "  " << line << "\n";
    for (auto& f : failures) std::cout << "FAIL: " << f << "\n";
    std::cout << "offscreen-shot: " << (failures.empty() ? "PASS" : "FAIL") << " (" << failures.size()
              << " failures)\n";
    std::cout.flush();
    return failures.empty() ? 0 : 1;
}

}  // namespace orlen
