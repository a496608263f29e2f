// A container that shows only the children whose drawing meets its view
// (CSShownChildren), as the page's column and a shelf's row use it: at every
// step of a scroll through a column (and a row) of swatches, forwards, back
// and by jumps, the view shows the pixels a plain box of the same swatches
// shows (one swatch drawing past its place, one recoloured while out of
// view), and the container hands on exactly the swatches whose drawing meets
// the view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include "ComingSoonScreen/CSLazyColumn.hpp"
#include "ComingSoonScreen/CSLazyRow.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"
#include "support/WidgetShot.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

constexpr int rowSize = 100, rowCount = 40, viewSize = 300, viewAcross = 400;
// The swatch that draws `reach` points past its start, into the one before it.
constexpr int reacher = 20, reach = 40;

GdkRGBA colourOf(int index, int shade) {
    return GdkRGBA{float((index * 37 + shade * 101) % 256) / 255.f, float((index * 91) % 256) / 255.f,
                   float((index * 53 + 17) % 256) / 255.f, 1};
}

// A swatch `rowSize` long of one colour, `reach` points of another drawn
// before its start.
class Swatch : public Gtk::Widget {
public:
    Swatch(Gtk::Orientation along, int index, int reach) : along_(along), index_(index), reach_(reach) {}
    void recolour() {
        ++shade_;
        queue_draw();
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override {
        minimum = natural = orientation == along_ ? rowSize : 10;
        minimum_baseline = natural_baseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const GdkRGBA own = colourOf(index_, shade_), past = colourOf(index_ + 7, shade_ + 3);
        const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &own, &area);
        if (reach_ <= 0) return;
        const float r = float(reach_);
        const graphene_rect_t before = along_ == Gtk::Orientation::VERTICAL
                                           ? GRAPHENE_RECT_INIT(0, -r, float(get_width()), r)
                                           : GRAPHENE_RECT_INIT(-r, 0, r, float(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &past, &before);
    }

private:
    Gtk::Orientation along_;
    int index_, reach_, shade_ = 0;
};

// A window of its own scrolling `child` along `along`.
struct Scene {
    Gtk::Orientation along;
    std::unique_ptr<Gtk::Window> window = std::make_unique<Gtk::Window>();
    Gtk::ScrolledWindow* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();

    Scene(Gtk::Orientation along, Gtk::Widget& child) : along(along) {
        const bool down = along == Gtk::Orientation::VERTICAL;
        scroller->set_policy(down ? Gtk::PolicyType::NEVER : Gtk::PolicyType::AUTOMATIC,
                             down ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::NEVER);
        scroller->set_child(child);
        window->set_default_size(down ? viewAcross : viewSize, down ? viewSize : viewAcross);
        window->set_child(*scroller);
        window->present();
    }
    ~Scene() {
        window->unset_child();
        window.reset();
    }
    GtkWidget* frames() const { return GTK_WIDGET(window->gobj()); }
    Glib::RefPtr<Gtk::Adjustment> scrolled() const {
        return along == Gtk::Orientation::VERTICAL ? scroller->get_vadjustment() : scroller->get_hadjustment();
    }
    // The view's pixels, its scroll bar aside.
    std::vector<guchar> pixels() const { return test::widgetPixels(*scroller->get_child()); }
};

TEST(CSShownChildrenTest, AScrolledContainerShowsWhatABoxOfTheSameChildrenShowsAndHandsOnOnlyThoseInView) {
    for (const auto along : {Gtk::Orientation::VERTICAL, Gtk::Orientation::HORIZONTAL}) {
        const bool down = along == Gtk::Orientation::VERTICAL;
        SCOPED_TRACE(down ? "the page's column" : "a shelf's row");
        std::vector<Swatch*> made(rowCount, nullptr), plain(rowCount, nullptr);
        auto make = [&made, along](int i) { return made[i] = Gtk::make_managed<Swatch>(along, i, i == reacher ? reach : 0); };
        // The page's column (following its scrolled window's view) or a
        // shelf's row (finding the one it is in).
        CSLazyColumn* column = nullptr;
        CSLazyRow* row = nullptr;
        Gtk::Widget* lazy = nullptr;
        if (down) {
            std::vector<CSRow> rows;
            for (int i = 0; i < rowCount; ++i)
                rows.push_back(CSRow{"row." + std::to_string(i), [make, i] { return make(i); }, 0,
                                     [](double) { return double(rowSize); }});
            lazy = column = Gtk::make_managed<CSLazyColumn>();
            column->setRows(std::move(rows));
        } else {
            std::vector<CSCard> cards;
            for (int i = 0; i < rowCount; ++i) cards.push_back(CSCard{[make, i] { return make(i); }, double(rowSize)});
            lazy = row = Gtk::make_managed<CSLazyRow>(std::move(cards), 0, 10);
        }
        auto* box = Gtk::make_managed<Gtk::Box>(along);
        for (int i = 0; i < rowCount; ++i)
            box->append(*(plain[i] = Gtk::make_managed<Swatch>(along, i, i == reacher ? reach : 0)));
        Scene seen(along, *lazy), boxed(along, *box);
        if (column) column->setAdjustment(seen.scrolled());
        ASSERT_TRUE(test::waitFrames(seen.frames(), 3));
        ASSERT_TRUE(test::waitFrames(boxed.frames(), 3));
        auto madeAt = [&](int i) { return column ? column->made(std::size_t(i)) != nullptr : made[i] != nullptr; };
        auto shownCount = [&] { return column ? column->rowsShown() : row->cardsShown(); };

        // The swatches made whose drawing meets the view at `value`.
        auto meeting = [&](double value) {
            int n = 0;
            for (int i = 0; i < rowCount; ++i) {
                const double from = i * rowSize - (i == reacher ? reach : 0), to = (i + 1) * rowSize;
                if (madeAt(i) && from < value + viewSize && to > value) ++n;
            }
            return n;
        };
        const double end = rowCount * rowSize - viewSize;
        std::vector<double> values;
        for (double v = 0; v <= end; v += 70) values.push_back(v);  // the reacher's drawing ahead of its place
        for (double v = end; v >= 0; v -= 130) values.push_back(v);  // and back
        for (double v : {end, 0.0, 1680.0, 1000.0, end, 1690.0}) values.push_back(v);  // by jumps
        bool recoloured = false;
        for (const double value : values) {
            seen.scrolled()->set_value(value);
            boxed.scrolled()->set_value(value);
            ASSERT_TRUE(test::waitFrames(seen.frames(), 3)) << value;
            ASSERT_TRUE(test::waitFrames(boxed.frames(), 3)) << value;
            ASSERT_EQ(seen.scrolled()->get_value(), value);
            const auto shown = seen.pixels(), expected = boxed.pixels();
            ASSERT_FALSE(expected.empty()) << value;
            EXPECT_TRUE(shown == expected) << "the view at " << value << " shows what the box shows";
            EXPECT_EQ(shownCount(), meeting(value)) << "the swatches handed on at " << value;
            EXPECT_LE(shownCount(), viewSize / rowSize + 2) << value;
            // Near the end on the way back, a swatch far before the view changes.
            if (!recoloured && value < end && value > end - 400 && made[3]) {
                made[3]->recolour();
                plain[3]->recolour();
                recoloured = true;
            }
        }
        EXPECT_TRUE(recoloured);
        for (int i = 0; i < rowCount; ++i) EXPECT_TRUE(madeAt(i)) << "every swatch was seen: " << i;
    }
}

}  // namespace
}  // namespace orlen
